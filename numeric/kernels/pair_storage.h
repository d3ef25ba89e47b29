// The pair storage of an extended real: its pair of doubles (extended::to_pair, the first the
// value rounded to double, hi, the second what that rounding added, d = hi - x) in the 16 bytes
// of a long double slot, hi first. Loading gives hi - d, in extended arithmetic.
//
// Contract: the pair holds x exactly, sign of zero included, when and only when fits(x)
// (extended::pair_fits: a zero or 2^-1011 <= |x| < 2^1024 - 2^970). fits() is decided on the
// value in its register, with no store and no use of the floating-point flags; store() must
// only be given a value for which it holds, and then raises no invalid-operation, division or
// overflow flag. A NaN or an infinity never fits. The 12-byte records of the solver's compact
// storage follow below (namespace compact), with the same contract for their narrower window.
#pragma once

#include <cstddef>
#include <cstring>

#include "extended/extended.h"

namespace gt::numeric::kernels::pair_storage {

// Least non-zero magnitude that fits.
inline constexpr long double kLeast = extended::kPairLeast;
// Magnitudes from here on round to an infinite double (the midpoint of DBL_MAX and 2^1024).
inline constexpr long double kBeyond = extended::kPairBeyond;

// Whether the magnitude m (m = |x|) fits; false for a NaN.
inline bool magnitude_fits(long double m) { return extended::pair_magnitude_fits(m); }

inline bool fits(long double x) { return extended::pair_fits(x); }

// Writes x, which fits, as a pair into the slot.
inline void store(long double* slot, long double x) {
  const extended::Pair p = extended::to_pair(x);
  std::memcpy(slot, &p.hi, sizeof p.hi);
  std::memcpy(reinterpret_cast<unsigned char*>(slot) + sizeof p.hi, &p.d, sizeof p.d);
}

// The value of the pair in the slot.
inline long double load(const long double* slot) {
  extended::Pair p;
  std::memcpy(&p.hi, slot, sizeof p.hi);
  std::memcpy(&p.d, reinterpret_cast<const unsigned char*>(slot) + sizeof p.hi, sizeof p.d);
  return extended::from_pair(p);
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
    std::memcpy(bytes, &x, extended::kBytes);
    std::memcpy(values + i, bytes, sizeof bytes);
  }
}

// The solver's compact storage: 12-byte records at a 12-byte stride, each holding either a
// compact pair (extended::to_compact: hi in bytes 0..7, d as a float in bytes 8..11), loaded as
// hi - d in extended arithmetic, or an 80-bit value (bytes 0..9, bytes 10..11 zero). Which of the
// two a record holds is its row's form, kept by the solver. Contract: a record holds x exactly
// as a pair when and only when compact::fits(x) (zeros and 2^-86 <= |x| < 2^181), decided on
// the value in its register; in the 80-bit form it holds every value.
namespace compact {

using Record = extended::Record;

// Least non-zero magnitude that fits, and the magnitudes from which on none does.
inline constexpr long double kLeast = extended::kCompactLeast;
inline constexpr long double kBeyond = extended::kCompactBeyond;

inline bool magnitude_fits(long double m) { return extended::compact_magnitude_fits(m); }
inline bool fits(long double x) { return extended::compact_fits(x); }

// Writes x, which fits, as a compact pair.
inline void store(Record* r, long double x) { extended::store_compact(*r, x); }

inline long double load(const Record* r) { return extended::compact_value(*r); }

// Writes any x in the 80-bit form.
inline void store_extended(Record* r, long double x) {
  std::memcpy(r->bytes, &x, extended::kBytes);
  r->bytes[10] = 0;
  r->bytes[11] = 0;
}

inline long double load_extended(const Record* r) { return extended::extended_value(*r); }

// Rewrites `count` records from pairs to the 80-bit form in place.
inline void to_extended(Record* records, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) store_extended(records + i, load(records + i));
}

}  // namespace compact

}  // namespace gt::numeric::kernels::pair_storage
