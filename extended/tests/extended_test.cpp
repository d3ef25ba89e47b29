// The home of the 80-bit format: which bytes make a value, its fields, the exact pair of doubles,
// the compact pair of a double and a float, and the control word that its arithmetic needs.
#include "extended/extended.h"

#include <fpu_control.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "testsupport/bits.h"

namespace gt::extended {
namespace {

using testsupport::bits;

static_assert(std::is_same_v<Real, long double>);

// A table of patterns over the kinds of values: zeros, denormals, a pseudo-denormal, normals,
// the extremes, infinities and NaNs with payloads.
struct Pattern {
  const char* name;
  uint16_t sign_exponent;
  uint64_t significand;
};

const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> table = {
      {"plus_zero", 0x0000, 0},
      {"minus_zero", 0x8000, 0},
      {"least_denormal", 0x0000, 1},
      {"greatest_denormal", 0x0000, 0x7FFFFFFFFFFFFFFFull},
      {"pseudo_denormal", 0x0000, 0x8000000000000001ull},
      {"least_normal", 0x0001, kIntegerBit},
      {"one", 0x3FFF, kIntegerBit},
      {"minus_one_and_a_half", 0xBFFF, 0xC000000000000000ull},
      {"full_significand", 0x4123, 0xFEDCBA9876543211ull},
      {"greatest", 0x7FFE, 0xFFFFFFFFFFFFFFFFull},
      {"plus_infinity", 0x7FFF, kIntegerBit},
      {"minus_infinity", 0xFFFF, kIntegerBit},
      {"quiet_nan_payload", 0x7FFF, 0xC000000000012345ull},
      {"negative_quiet_nan", 0xFFFF, 0xC000000000000000ull},
  };
  return table;
}

TEST(ExtendedBytes, ExactlyTheFirstTenBytesMakeTheValue) {
  EXPECT_EQ(kBytes, 10u);
  for (const Pattern& p : patterns()) {
    SCOPED_TRACE(p.name);
    const Real x = from_fields(p.sign_exponent, p.significand);
    for (std::size_t byte = 0; byte < sizeof(Real); ++byte) {
      Real y = x;
      reinterpret_cast<unsigned char*>(&y)[byte] ^= 0x10;
      // A change in a value byte is a different value; one in the padding is none.
      EXPECT_EQ(same_bits(x, y), byte >= kBytes) << "byte " << byte << ": " << bits(y);
    }
  }
}

TEST(ExtendedBytes, SameBitsTellsZerosApartAndMatchesANanWithItself) {
  EXPECT_FALSE(same_bits(0.0L, -0.0L));
  EXPECT_TRUE(same_bits(-0.0L, -0.0L));
  const Real nan = from_fields(0x7FFF, 0xC000000000012345ull);
  EXPECT_TRUE(same_bits(nan, nan));
  EXPECT_FALSE(same_bits(nan, from_fields(0x7FFF, 0xC000000000012346ull)));
}

TEST(ExtendedPacked, EveryPatternComesBackFromItsTenBytes) {
  for (const Pattern& p : patterns()) {
    SCOPED_TRACE(p.name);
    const Real x = from_fields(p.sign_exponent, p.significand);
    const Packed packed = pack(x);
    EXPECT_EQ(std::memcmp(packed.bytes, &x, kBytes), 0);
    const Fields f = fields_of(unpack(packed));
    EXPECT_EQ(f.sign_exponent, p.sign_exponent);
    EXPECT_EQ(f.significand, p.significand);
  }
}

TEST(ExtendedFields, EveryPatternSurvivesFromFieldsAndFieldsOf) {
  for (const Pattern& p : patterns()) {
    SCOPED_TRACE(p.name);
    const Fields f = fields_of(from_fields(p.sign_exponent, p.significand));
    EXPECT_EQ(f.sign_exponent, p.sign_exponent);
    EXPECT_EQ(f.significand, p.significand);
  }
}

TEST(ExtendedFields, FieldsGiveTheValuesTheyName) {
  struct Case {
    uint16_t sign_exponent;
    uint64_t significand;
    Real value;
  };
  const Case cases[] = {
      {0x3FFF, kIntegerBit, 1.0L},
      {0xBFFF, 0xC000000000000000ull, -1.5L},
      {sign_exponent(false, kExponentBias + 100), kIntegerBit, 0x1p100L},
      {sign_exponent(true, 1), kIntegerBit, -LDBL_MIN},
      {0x0000, 1, 0x1p-16445L},
      {0x7FFE, 0xFFFFFFFFFFFFFFFFull, LDBL_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_bits(from_fields(c.sign_exponent, c.significand), c.value)) << bits(c.value);
  }
  EXPECT_TRUE(same_bits(signed_zero(false), 0.0L));
  EXPECT_TRUE(same_bits(signed_zero(true), -0.0L));
  EXPECT_TRUE(same_bits(signed_infinity(false), std::numeric_limits<Real>::infinity()));
  EXPECT_TRUE(same_bits(signed_infinity(true), -std::numeric_limits<Real>::infinity()));
}

// ---- The pair of doubles. ---------------------------------------------------------------------

// The values next to x in the 64-bit significand.
Real above(Real x) { return std::nextafter(x, std::numeric_limits<Real>::infinity()); }
Real below(Real x) { return std::nextafter(x, -std::numeric_limits<Real>::infinity()); }

struct PairCase {
  const char* name;
  Real x;
};

std::vector<PairCase> fitting_values() {
  const Real full = from_fields(0x3FFF, 0xFFFFFFFFFFFFFFFFull);  // 2 - 2^-63: lo is needed
  return {
      {"plus_zero", 0.0L},
      {"minus_zero", -0.0L},
      {"one", 1.0L},
      {"third", 1.0L / 3.0L},
      {"minus_full_significand", -full},
      {"least", kPairLeast},
      // Its lowest bit is 2^-1074: lo is the least double denormal.
      {"least_with_lowest_bit", above(kPairLeast)},
      {"small_full_significand", full * 0x1p-1011L},
      {"double_max", DBL_MAX},
      {"greatest_that_fits", below(kPairBeyond)},
      {"minus_greatest_that_fits", -below(kPairBeyond)},
      {"large_full_significand", full * 0x1p1000L},
  };
}

TEST(ExtendedPair, EveryValueThatFitsComesBackBitForBitWithoutAFault) {
  for (const PairCase& c : fitting_values()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pair_fits(c.x)) << bits(c.x);
    std::feclearexcept(FE_ALL_EXCEPT);
    const Pair p = to_pair(c.x);
    const Real back = from_pair(p);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    EXPECT_EQ(bits(back), bits(c.x));
    EXPECT_EQ(p.hi, static_cast<double>(c.x));  // hi is the value rounded to double
  }
}

TEST(ExtendedPair, ZerosKeepTheirSignInHi) {
  const Pair minus = to_pair(-0.0L);
  EXPECT_TRUE(std::signbit(minus.hi));
  EXPECT_FALSE(std::signbit(minus.d));
  const Pair plus = to_pair(0.0L);
  EXPECT_FALSE(std::signbit(plus.hi));
  EXPECT_FALSE(std::signbit(plus.d));
}

TEST(ExtendedPair, NothingOutsideTheRangeFits) {
  const std::vector<PairCase> outside = {
      {"below_least", below(kPairLeast)},
      {"extended_denormal", 0x1p-16445L},
      {"least_normal", LDBL_MIN},
      {"beyond", kPairBeyond},
      {"minus_beyond", -kPairBeyond},
      {"greatest", LDBL_MAX},
      {"plus_infinity", signed_infinity(false)},
      {"minus_infinity", signed_infinity(true)},
      {"quiet_nan_payload", from_fields(0x7FFF, 0xC000000000012345ull)},
      {"negative_nan", from_fields(0xFFFF, 0xC000000000000000ull)},
  };
  for (const PairCase& c : outside) {
    EXPECT_FALSE(pair_fits(c.x)) << c.name << " " << bits(c.x);
  }
}

TEST(ExtendedPair, TheBoundsAreTight) {
  // Just below the least bound, a full significand loses its lowest bit in lo; at the upper
  // bound, hi is an infinity.
  const Real small = from_fields(0x3FFF, 0xFFFFFFFFFFFFFFFFull) * 0x1p-1012L;
  EXPECT_FALSE(pair_fits(small));
  EXPECT_FALSE(same_bits(from_pair(to_pair(small)), small));
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(std::isinf(to_pair(kPairBeyond).hi));
  std::feclearexcept(FE_ALL_EXCEPT);
}

// ---- The compact pair of a double and a float. ------------------------------------------------

TEST(ExtendedCompactPair, EveryValueOfTheWindowComesBackBitForBitWithoutAFault) {
  const Real full = from_fields(0x3FFF, 0xFFFFFFFFFFFFFFFFull);  // 2 - 2^-63: d is needed
  const std::vector<PairCase> inside = {
      {"plus_zero", 0.0L},
      {"minus_zero", -0.0L},
      {"third", 1.0L / 3.0L},
      {"minus_full_significand", -full},
      {"least", kCompactLeast},
      // Its lowest bit is 2^-149: d is the least subnormal float.
      {"least_with_lowest_bit", above(kCompactLeast)},
      {"minus_least_with_lowest_bit", -above(kCompactLeast)},
      {"binade_of_least_full_significand", full * 0x1p-86L},
      // Below 2^-63 a d of few bits is a subnormal float.
      {"subnormal_d", from_fields(0x3FFF - 70, kIntegerBit | 1)},
      {"greatest_that_fits", below(kCompactBeyond)},
      {"minus_greatest_that_fits", -below(kCompactBeyond)},
      // hi rounds up to 2^181 and d = 2^117.
      {"top_binade_full_significand", full * 0x1p179L},
      // d = 2^127, a tie of hi one binade below the top.
      {"tie_below_the_top_binade", 0x1p180L + 0x1p127L},
  };
  for (const PairCase& c : inside) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(compact_fits(c.x)) << bits(c.x);
    std::feclearexcept(FE_ALL_EXCEPT);
    const CompactPair p = to_compact(c.x);
    const Real back = from_compact(p);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    EXPECT_EQ(bits(back), bits(c.x));
    EXPECT_EQ(p.hi, static_cast<double>(c.x));
  }
  // The case named subnormal_d is one.
  EXPECT_EQ(std::fpclassify(to_compact(from_fields(0x3FFF - 70, kIntegerBit | 1)).d), FP_SUBNORMAL);
  EXPECT_FALSE(std::signbit(to_compact(-0.0L).d));
  EXPECT_TRUE(std::signbit(to_compact(-0.0L).hi));
}

TEST(ExtendedCompactPair, JustOutsideTheWindowTheFloatCannotHoldD) {
  // One ulp below 2^-86, d = 2^-150 rounds to zero; a tie of hi in the top binade has d = -2^128,
  // beyond the floats.
  const std::vector<PairCase> edges = {
      {"one_ulp_below_least", below(kCompactLeast)},
      {"minus_one_ulp_below_least", -below(kCompactLeast)},
      {"tie_in_the_top_binade", kCompactBeyond + 0x1p128L},
  };
  for (const PairCase& c : edges) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(compact_fits(c.x));
    EXPECT_FALSE(same_bits(from_compact(to_compact(c.x)), c.x)) << bits(c.x);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  const std::vector<PairCase> outside = {
      {"beyond", kCompactBeyond},
      {"minus_beyond", -kCompactBeyond},
      {"extended_denormal", 0x1p-16445L},
      {"double_max", DBL_MAX},
      {"plus_infinity", signed_infinity(false)},
      {"quiet_nan", from_fields(0x7FFF, 0xC000000000000000ull)},
  };
  for (const PairCase& c : outside) EXPECT_FALSE(compact_fits(c.x)) << c.name;
}

// ---- The control word. ------------------------------------------------------------------------

fpu_control_t control_word() {
  fpu_control_t cw;
  _FPU_GETCW(cw);
  return cw;
}

// Runs `body` with the control word cw, then puts the word of the caller back. The flags are
// cleared first, so that no unmasked fault is pending when the word is loaded.
template <typename F>
void with_control_word(fpu_control_t cw, F body) {
  const fpu_control_t saved = control_word();
  std::feclearexcept(FE_ALL_EXCEPT);
  _FPU_SETCW(cw);
  body();
  std::feclearexcept(FE_ALL_EXCEPT);
  _FPU_SETCW(saved);
}

TEST(ExtendedControlWord, TestsStartWithTheWordThatTheConversionsAndKernelsAssert) {
  EXPECT_TRUE(arithmetic_is_set()) << std::hex << control_word();
}

TEST(ExtendedControlWord, EveryWrongFieldIsSeenAndSetArithmeticPutsItRight) {
  struct Case {
    const char* name;
    fpu_control_t clear, set;
  };
  const Case cases[] = {
      {"double_precision", _FPU_EXTENDED, _FPU_DOUBLE},
      {"single_precision", _FPU_EXTENDED, _FPU_SINGLE},
      {"rounding_down", _FPU_RC_ZERO, _FPU_RC_DOWN},
      {"rounding_up", _FPU_RC_ZERO, _FPU_RC_UP},
      {"rounding_to_zero", _FPU_RC_ZERO, _FPU_RC_ZERO},
      {"invalid_operation_unmasked", _FPU_MASK_IM, 0},
      {"overflow_unmasked", _FPU_MASK_OM, 0},
      {"inexact_unmasked", _FPU_MASK_PM, 0},
  };
  // The infinity-control bit stands for the bits outside the fields: they stay as they are.
  constexpr fpu_control_t kOther = 0x1000;
  const fpu_control_t start = control_word();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fpu_control_t wrong = static_cast<fpu_control_t>((start & ~c.clear) | c.set | kOther);
    bool seen_wrong = true, put_right = false;
    fpu_control_t after = 0;
    with_control_word(wrong, [&] {
      seen_wrong = !arithmetic_is_set();
      set_arithmetic();
      put_right = arithmetic_is_set();
      after = control_word();
    });
    EXPECT_TRUE(seen_wrong);
    EXPECT_TRUE(put_right);
    EXPECT_EQ(after & kOther, kOther);
    EXPECT_EQ(after & ~(kControlFields | kOther), wrong & ~(kControlFields | kOther));
  }
}

TEST(ExtendedControlWord, SetArithmeticRoundsToTheSixtyFourBitSignificand) {
  volatile Real one = 1.0L, tiny = 0x1p-60L;
  Real in_double = 0.0L, set = 0.0L;
  // Under double precision 1 + 2^-60 rounds to 1; set_arithmetic() keeps the low bit.
  const auto double_precision =
      static_cast<fpu_control_t>((kControlSetting & ~_FPU_EXTENDED) | _FPU_DOUBLE);
  with_control_word(double_precision, [&] { in_double = one + tiny; });
  with_control_word(double_precision, [&] {
    set_arithmetic();
    set = one + tiny;
  });
  EXPECT_EQ(bits(in_double), bits(1.0L));
  EXPECT_EQ(bits(set), bits(1.0L + 0x1p-60L));
}

}  // namespace
}  // namespace gt::extended
