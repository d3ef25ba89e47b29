// The pair storage of an extended real: two doubles in the 16 bytes of a long double slot, the
// first the value rounded to double (hi), the second what that rounding added, d = hi - x,
// formed in extended arithmetic. Loading gives hi - d, again in extended arithmetic: the same
// value, to the bit, as hi + (-d), since a subtraction is the addition of the negated operand.
// Keeping d rather than -d spares a sign change at every store.
//
// Contract: the pair holds x exactly, sign of zero included (-0 is stored as (-0, +0) and +0 as
// (+0, +0)), when and only when fits(x): x is a zero or 2^-1011 <= |x| < 2^1024 - 2^970. Above,
// hi would overflow; below, d would lose bits even as a denormal. fits() is decided on the
// value in its register, with no store and no use of the floating-point flags; store() must
// only be given a value for which it holds, and then raises no invalid-operation, division or
// overflow flag. A NaN or an infinity never fits.
#pragma once

#include <cstddef>
#include <cstring>

namespace gt::numeric::pair_storage {

// Least non-zero magnitude that fits.
inline constexpr long double kLeast = 0x1p-1011L;
// Magnitudes from here on round to an infinite double (the midpoint of DBL_MAX and 2^1024).
inline constexpr long double kBeyond = 0x1p1024L - 0x1p970L;

// Whether the magnitude m (m = |x|) fits; false for a NaN.
inline bool magnitude_fits(long double m) { return (m >= kLeast && m < kBeyond) || m == 0.0L; }

inline bool fits(long double x) { return magnitude_fits(__builtin_fabsl(x)); }

// Writes x, which fits, as a pair into the slot.
inline void store(long double* slot, long double x) {
  const double hi = static_cast<double>(x);
  const double d = static_cast<double>(static_cast<long double>(hi) - x);
  std::memcpy(slot, &hi, sizeof hi);
  std::memcpy(reinterpret_cast<unsigned char*>(slot) + sizeof hi, &d, sizeof d);
}

// The value of the pair in the slot.
inline long double load(const long double* slot) {
  double hi, d;
  std::memcpy(&hi, slot, sizeof hi);
  std::memcpy(&d, reinterpret_cast<const unsigned char*>(slot) + sizeof hi, sizeof d);
  return static_cast<long double>(hi) - static_cast<long double>(d);
}

// Whether every one of `count` values fits.
inline bool all_fit(const long double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!fits(values[i])) return false;
  return true;
}

// Rewrites `count` values, each of which fits, as pairs in place.
inline void to_pairs(long double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) store(values + i, values[i]);
}

// Rewrites `count` pairs as extended reals in place, the six bytes after each value's ten
// cleared as a fresh zero-filled slot has them.
inline void to_extended(long double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const long double x = load(values + i);
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &x, 10);
    std::memcpy(values + i, bytes, sizeof bytes);
  }
}

}  // namespace gt::numeric::pair_storage
