// The 80-bit x87 extended format that every real of the program has, in one place: the type,
// its bytes and fields, the comparison of bits, the exact split into a pair of doubles or into a
// compact pair of a double and a float, and the x87 control word that its arithmetic runs under.
//
// Contract:
// - Real is long double, and long double must be the x87 extended format: a sign bit, a 15-bit
//   exponent biased by 16383 and a 64-bit significand whose integer bit is stored. The value
//   is the first kBytes (10) bytes of the object, little-endian (significand, then sign and
//   exponent); the bytes after them are padding, never part of a value and never compared.
//   pack() keeps those bytes alone and unpack() gives the value back, bit for bit.
// - Arithmetic rounds to the 64-bit significand, to nearest with ties to even, and every fault
//   is masked (it raises its flag and gives the default result). set_arithmetic() sets the x87
//   control word so, once, at the start of the program; the text conversions and the numeric
//   kernels rely on it and assert it (arithmetic_is_set()) in builds without NDEBUG. Linux
//   starts every process and thread with this word, so tests need no set-up of their own.
// - A pair (hi, d) of doubles holds x exactly, the sign of a zero included, when and only when
//   pair_fits(x); to_pair() must be given only such a value, and from_pair() gives it back. The
//   same holds for the compact pair with compact_fits(), to_compact() and from_compact().
#pragma once

#include <emmintrin.h>
#include <fpu_control.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace gt::extended {

// The name this header gives the real type; every other folder spells it long double, which the
// checks below hold to the x87 format.
using Real = long double;

static_assert(std::numeric_limits<Real>::radix == 2, "binary format");
static_assert(std::numeric_limits<Real>::digits == 64, "x87 extended: 64-bit significand");
static_assert(std::numeric_limits<Real>::max_exponent == 16384, "x87 extended: 15-bit exponent");
static_assert(std::numeric_limits<Real>::min_exponent == -16381, "x87 extended: 15-bit exponent");
static_assert(std::numeric_limits<Real>::has_denorm == std::denorm_present, "gradual underflow");
static_assert(sizeof(Real) == 16, "x87 extended in a 16-byte slot (x86-64)");

// ---- Bytes and fields. --------------------------------------------------------------------

// Bytes of a value; the rest of the slot is padding.
inline constexpr std::size_t kBytes = 10;

inline constexpr uint16_t kSignBit = 0x8000;
inline constexpr uint16_t kExponentMask = 0x7FFF;  // all ones: infinities and NaNs
inline constexpr int32_t kExponentBias = 16383;
inline constexpr uint64_t kIntegerBit = uint64_t{1} << 63;

// The fields of a value: the 64-bit significand with its integer bit, and the 16 bits of sign
// (top bit) and biased exponent.
struct Fields {
  uint64_t significand;
  uint16_t sign_exponent;
};

inline Fields fields_of(Real x) {
  Fields f;
  std::memcpy(&f.significand, &x, 8);
  std::memcpy(&f.sign_exponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
  return f;
}

// The sign and exponent field of a value with the given sign and biased exponent.
inline constexpr uint16_t sign_exponent(bool negative, uint32_t biased_exponent) {
  return static_cast<uint16_t>((negative ? kSignBit : 0u) | biased_exponent);
}

// The value with the given fields, made without arithmetic (no flag, no rounding): written to
// memory in one 16-byte store, padding cleared, and loaded by the x87 unit.
inline Real from_fields(uint16_t sign_exponent, uint64_t significand) {
  alignas(16) unsigned char bytes[sizeof(Real)];
  _mm_store_si128(
      reinterpret_cast<__m128i*>(bytes),
      _mm_set_epi64x(static_cast<long long>(sign_exponent), static_cast<long long>(significand)));
  Real x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

inline Real signed_zero(bool negative) { return from_fields(sign_exponent(negative, 0), 0); }
inline Real signed_infinity(bool negative) {
  return from_fields(sign_exponent(negative, kExponentMask), kIntegerBit);
}

// True when a and b have the same 80 bits: a NaN equals itself, +0 differs from -0, and the
// padding is never looked at.
inline bool same_bits(Real a, Real b) { return std::memcmp(&a, &b, kBytes) == 0; }

// ---- The packed value. --------------------------------------------------------------------
//
// A value in its kBytes bytes alone, with no padding: arrays of many values (the loaded matrix)
// hold each in 10 bytes rather than in a 16-byte slot. Packing and unpacking copy the bytes, so
// every value, NaNs and the sign of zero included, comes back with the same bits.

struct Packed {
  unsigned char bytes[kBytes];
};
static_assert(sizeof(Packed) == kBytes && alignof(Packed) == 1, "a packed value is its bytes");

inline Packed pack(Real x) {
  Packed p;
  std::memcpy(p.bytes, &x, kBytes);
  return p;
}

inline Real unpack(const Packed& p) {
  Real x = 0.0L;
  std::memcpy(&x, p.bytes, kBytes);
  return x;
}

// ---- The pair of doubles. -----------------------------------------------------------------
//
// hi is x rounded to double; d = hi - x, what the rounding added, formed in extended arithmetic
// and rounded to double; the value of the pair is hi - d in extended arithmetic (the same bits
// as hi + (-d): keeping d rather than -d spares the kernels a sign change at every store). The
// pair is exact, -0 as (-0, +0) and +0 as (+0, +0), for a zero and for 2^-1011 <= |x| <
// 2^1024 - 2^970: above, hi would overflow; below, d would lose bits even as a denormal. A NaN
// or an infinity never fits.

struct Pair {
  double hi;
  double d;
};

// Least non-zero magnitude that fits.
inline constexpr Real kPairLeast = 0x1p-1011L;
// Magnitudes from here on round to an infinite double (the midpoint of DBL_MAX and 2^1024).
inline constexpr Real kPairBeyond = 0x1p1024L - 0x1p970L;

// Whether the magnitude m (m = |x|) fits; false for a NaN. Decided on the value in its register,
// with no store and no use of the floating-point flags.
inline bool pair_magnitude_fits(Real m) {
  return (m >= kPairLeast && m < kPairBeyond) || m == 0.0L;
}

inline bool pair_fits(Real x) { return pair_magnitude_fits(__builtin_fabsl(x)); }

// x, which fits, as a pair; raises no invalid-operation, division or overflow flag.
inline Pair to_pair(Real x) {
  const double hi = static_cast<double>(x);
  const double d = static_cast<double>(static_cast<Real>(hi) - x);
  return {hi, d};
}

inline Real from_pair(Pair p) { return static_cast<Real>(p.hi) - static_cast<Real>(p.d); }

// ---- The compact pair: a double and a float. ----------------------------------------------
//
// hi as above, and d = hi - x rounded to float: 12 bytes. For x in [2^e, 2^(e+1)), d = hi - x is
// exact in extended arithmetic, has at most 11 significant bits (x's 64 less hi's 53), the lowest
// of weight 2^(e-63), and |d| <= 2^(e-53) (half an ulp of hi). The float holds it exactly when
// 2^(e-63) >= 2^-149 (the least subnormal float), that is e >= -86, and |d| < 2^128: always for
// e <= 180 (|d| <= 2^127), and at e = 181 for all but a tie (|d| = 2^128). Hence the window:
// the pair is exact, -0 as (-0, +0) and +0 as (+0, +0), for a zero and for 2^-86 <= |x| < 2^181.
// One ulp below 2^-86 (2^-86 - 2^-150) d = 2^-150, which no float holds; at 2^181 + 2^128 (a tie
// of hi) d would be -2^128. For |x| < 2^-63 some d are subnormal floats; the value is hi - d in
// extended arithmetic as for the pair of doubles.

struct CompactPair {
  double hi;
  float d;
};

// Least non-zero magnitude that fits.
inline constexpr Real kCompactLeast = 0x1p-86L;
// Magnitudes from here on do not fit.
inline constexpr Real kCompactBeyond = 0x1p181L;

// Whether the magnitude m (m = |x|) fits the compact pair; false for a NaN.
inline bool compact_magnitude_fits(Real m) {
  return (m >= kCompactLeast && m < kCompactBeyond) || m == 0.0L;
}

inline bool compact_fits(Real x) { return compact_magnitude_fits(__builtin_fabsl(x)); }

// x, which fits, as a compact pair; raises no invalid-operation, division or overflow flag.
inline CompactPair to_compact(Real x) {
  const double hi = static_cast<double>(x);
  const float d = static_cast<float>(static_cast<Real>(hi) - x);
  return {hi, d};
}

inline Real from_compact(CompactPair p) { return static_cast<Real>(p.hi) - static_cast<Real>(p.d); }

// ---- The 12-byte record. ------------------------------------------------------------------
//
// Twelve bytes that hold any value and tell its form: the compact pair (hi in bytes 0..7, d in
// bytes 8..11) while compact_fits(x), else the 80-bit form in bytes 0..9 marked by 0xFF 0xFF in
// bytes 10..11, the top half of a float NaN, which no pair's d ever is. record_value after
// store_record gives x back bit for bit for every 80-bit value, NaNs and infinities included;
// store_record raises no invalid-operation, division or overflow flag.

struct Record {
  unsigned char bytes[12];
};
static_assert(sizeof(Record) == 12 && alignof(Record) == 1);

// The mark of a record in the 80-bit form, in bytes 10..11.
inline constexpr uint16_t kRecordExtendedMark = 0xFFFF;

inline bool record_is_extended(const Record& r) {
  uint16_t mark;
  std::memcpy(&mark, r.bytes + 10, sizeof mark);
  return mark == kRecordExtendedMark;
}

// The two halves of a record's bytes: x, which fits, as its compact pair in bytes 0..11; and the
// value of those bytes read back as a compact pair, or as an 80-bit value in bytes 0..9.
inline void store_compact(Record& r, Real x) {
  const CompactPair p = to_compact(x);
  std::memcpy(r.bytes, &p.hi, sizeof p.hi);
  std::memcpy(r.bytes + sizeof p.hi, &p.d, sizeof p.d);
}
inline Real compact_value(const Record& r) {
  CompactPair p;
  std::memcpy(&p.hi, r.bytes, sizeof p.hi);
  std::memcpy(&p.d, r.bytes + sizeof p.hi, sizeof p.d);
  return from_compact(p);
}
inline Real extended_value(const Record& r) {
  unsigned char bytes[sizeof(Real)] = {};
  std::memcpy(bytes, r.bytes, kBytes);
  Real x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

inline void store_record(Record& r, Real x) {
  if (__builtin_expect(compact_fits(x), 1)) {
    store_compact(r, x);
    return;
  }
  std::memcpy(r.bytes, &x, kBytes);
  std::memcpy(r.bytes + 10, &kRecordExtendedMark, sizeof kRecordExtendedMark);
}

inline Real record_value(const Record& r) {
  if (__builtin_expect(record_is_extended(r), 0)) return extended_value(r);
  return compact_value(r);
}

// ---- The x87 control word. ----------------------------------------------------------------

// The fields of the control word that the arithmetic relies on, and the values they must have:
// precision control 64-bit significand, rounding to nearest, all six faults masked.
inline constexpr fpu_control_t kControlFields = _FPU_EXTENDED | _FPU_RC_ZERO | 0x3F;
inline constexpr fpu_control_t kControlSetting = _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM |
                                                 _FPU_MASK_DM | _FPU_MASK_ZM | _FPU_MASK_OM |
                                                 _FPU_MASK_UM | _FPU_MASK_PM;

// Sets the fields above in the calling thread's control word, leaving its other bits alone.
// Threads started afterwards inherit it.
inline void set_arithmetic() {
  fpu_control_t cw;
  _FPU_GETCW(cw);
  cw = static_cast<fpu_control_t>((cw & ~kControlFields) | kControlSetting);
  _FPU_SETCW(cw);
}

// Whether the calling thread's control word has the fields above as set_arithmetic() sets them.
inline bool arithmetic_is_set() {
  fpu_control_t cw;
  _FPU_GETCW(cw);
  return (cw & kControlFields) == kControlSetting;
}

}  // namespace gt::extended
