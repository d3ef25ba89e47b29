// Writing forms: default, fixed, exponential with width, counts; and the agreement of the
// quick and the exact digit routes.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "testsupport/bits.h"
#include "text/digits.h"
#include "text/text.h"

namespace gt::text {
namespace {

using testsupport::from_bits;

using writing::Extended;

// The extended value nearest to a decimal text.
long double near(const char* s) { return std::strtold(s, nullptr); }

const char* const kPi = "3.14159265358979323846264338327950288";

struct FormRow {
  const char* x;
  const char* default_text;
  const char* fixed_10_4;
  const char* fixed_0_3;
};

TEST(DefaultAndFixedForms, EdgeCaseTable) {
  const FormRow rows[] = {
      {"12", " 1.20000000000000000000E+0001", "   12.0000", "12.000"},
      {"0", " 0.00000000000000000000E+0000", "    0.0000", "0.000"},
      {"-0", "-0.00000000000000000000E+0000", "   -0.0000", "-0.000"},
      {"0.1", " 1.00000000000000000001E-0001", "    0.1000", "0.100"},
      {"-2.5", "-2.50000000000000000000E+0000", "   -2.5000", "-2.500"},
      {kPi, " 3.14159265358979323851E+0000", "    3.1416", "3.142"},
      {"123456.789", " 1.23456789000000000001E+0005", "123456.7890", "123456.789"},
      {"-0.0004", "-4.00000000000000000005E-0004", "   -0.0004", "-0.000"},
      {"99.99995", " 9.99999499999999999986E+0001", "  100.0000", "100.000"},
      {"12345678901234567890123", " 1.23456789012345678899E+0022", "12345678901234567889900.0000",
       "12345678901234567889900.000"},
      {"1e300", " 1.00000000000000000001E+0300", " 1.0E+0300", " 1.0E+0300"},
      {"1e-300", " 9.99999999999999999965E-0301", "    0.0000", "0.000"},
      {"inf", "                         +Inf", "      +Inf", "+Inf"},
      {"-inf", "                         -Inf", "      -Inf", "-Inf"},
      {"nan", "                          Nan", "       Nan", "Nan"},
  };
  for (const auto& r : rows) {
    const long double x = near(r.x);
    EXPECT_EQ(default_form(x), r.default_text) << r.x;
    EXPECT_EQ(fixed_form(x, 10, 4), r.fixed_10_4) << r.x;
    EXPECT_EQ(fixed_form(x, 0, 3), r.fixed_0_3) << r.x;
  }
}

TEST(FixedForm, RoundingWithWidthZero) {
  struct Row {
    const char* x;
    const char* d0;
    const char* d1;
    const char* d2;
  };
  const Row rows[] = {
      {"0.5", "1", "0.5", "0.50"},     {"2.5", "3", "2.5", "2.50"},
      {"-2.5", "-3", "-2.5", "-2.50"}, {"0.125", "0", "0.1", "0.13"},
      {"1.005", "1", "1.0", "1.01"},   {"2.675", "3", "2.7", "2.68"},
      {"0.145", "0", "0.1", "0.15"},   {"9.9999", "10", "10.0", "10.00"},
  };
  for (const auto& r : rows) {
    const long double x = near(r.x);
    EXPECT_EQ(fixed_form(x, 0, 0), r.d0) << r.x;
    EXPECT_EQ(fixed_form(x, 0, 1), r.d1) << r.x;
    EXPECT_EQ(fixed_form(x, 0, 2), r.d2) << r.x;
  }
}

TEST(FixedForm, DecimalsAndSigns) {
  // d = 0 writes no point; more than 216 decimals act as 216.
  EXPECT_EQ(fixed_form(12.0L, 0, 0), "12");
  EXPECT_EQ(fixed_form(-0.4L, 0, 0), "-0");
  EXPECT_EQ(fixed_form(1.5L, 0, 300), fixed_form(1.5L, 0, 216));
  EXPECT_EQ(fixed_form(1.5L, 0, 216), "1.5" + std::string(215, '0'));
  EXPECT_EQ(fixed_form(1.5L, 0, 32767), fixed_form(1.5L, 0, 216));
  // The exact binary digits show up to the 21st, then zeros.
  EXPECT_EQ(fixed_form(near("0.1"), 0, 25), "0.1000000000000000000010000");
  EXPECT_EQ(fixed_form(near("-0.1"), 0, 30), "-0.100000000000000000001000000000");
  // A value below the last decimal shown: no digits, sign kept.
  EXPECT_EQ(fixed_form(near("-1e-300"), 0, 2), "-0.00");
  // 0.0005 is 4.99999999999999999979E-0004: its second-to-last digit is a 7, so the 4 stays a 4.
  EXPECT_EQ(fixed_form(near("0.0005"), 0, 3), "0.000");
  EXPECT_EQ(fixed_form(near("0.0005"), 0, 4), "0.0005");
  EXPECT_EQ(fixed_form(near("0.00049"), 0, 3), "0.000");
  // Negative decimals select the exponential form with the width.
  EXPECT_EQ(fixed_form(near(kPi), 12, -1), " 3.142E+0000");
  EXPECT_EQ(fixed_form(near(kPi), 0, -5), " 3.1E+0000");
}

TEST(FixedForm, TextOver255CharactersFallsBackToExponential) {
  // 38 integer digits, point, 216 decimals: 255 characters, still fixed.
  // 2^123 has 38 digits: 106338239662793269832 and 17 more.
  const std::string at_limit = fixed_form(std::ldexp(1.0L, 123), 0, 216);
  ASSERT_EQ(at_limit.size(), 255u);
  EXPECT_EQ(at_limit.substr(0, 22), "1063382396627932698320");
  EXPECT_EQ(at_limit.substr(38), "." + std::string(216, '0'));
  // The minus sign makes it 256; 2^127 has 39 digits.
  EXPECT_EQ(fixed_form(-std::ldexp(1.0L, 123), 0, 216), "-1.1E+0037");
  EXPECT_EQ(fixed_form(std::ldexp(1.0L, 127), 12, 216), " 1.701E+0038");
  // Without decimals: 2^847 has 255 digits, 2^848 (18768...) has 256.
  const std::string digits255 = fixed_form(std::ldexp(1.0L, 847), 0, 0);
  ASSERT_EQ(digits255.size(), 255u);
  EXPECT_EQ(digits255.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(fixed_form(std::ldexp(1.0L, 848), 0, 0), " 1.9E+0255");
}

TEST(Width, PaddingIsNeverCut) {
  const std::string wide = fixed_form(1.0L, 32767, 2);
  ASSERT_EQ(wide.size(), 32767u);
  EXPECT_EQ(wide.find_first_not_of(' '), 32767u - 4);
  EXPECT_EQ(wide.substr(32767 - 4), "1.00");
  // A text longer than the width is written whole.
  EXPECT_EQ(fixed_form(near("123456.789"), 3, 2), "123456.79");
  // Padding beyond 255 characters around a fixed text that is itself near the limit.
  const std::string long_fixed = fixed_form(std::ldexp(1.0L, 123), 300, 216);
  ASSERT_EQ(long_fixed.size(), 300u);
  EXPECT_EQ(long_fixed.find_first_not_of(' '), 45u);
  // Special values are right-aligned too, and negative widths add nothing.
  EXPECT_EQ(fixed_form(near("-inf"), 1000, 3), std::string(996, ' ') + "-Inf");
  EXPECT_EQ(fixed_form(near("nan"), -5, 3), "Nan");
  EXPECT_EQ(exponential_form(near("inf"), 12), "        +Inf");
}

TEST(ExponentialForm, DigitsFollowTheWidth) {
  const long double pi = near(kPi);
  EXPECT_EQ(exponential_form(pi, 12), " 3.142E+0000");
  EXPECT_EQ(exponential_form(pi, 20), " 3.14159265359E+0000");
  EXPECT_EQ(exponential_form(pi, 40), std::string(11, ' ') + " 3.14159265358979323851E+0000");
  EXPECT_EQ(exponential_form(pi, 0), " 3.1E+0000");
  EXPECT_EQ(exponential_form(pi, 10), " 3.1E+0000");
  EXPECT_EQ(exponential_form(-pi, 11), "-3.14E+0000");
  EXPECT_EQ(exponential_form(near("-0"), 12), "-0.000E+0000");
  EXPECT_EQ(exponential_form(near("9.96"), 10), " 1.0E+0001");
  EXPECT_EQ(exponential_form(near("1e-5"), 12), " 1.000E-0005");
}

// The trailing zeros of the integer part belong to the digit string, so they count for the
// length test of the "4, nines, 8 or 9" rule: 124980 has six digits, 12498 only five.
TEST(ExponentialForm, IntegerTrailingZerosDroppedFromDigits) {
  EXPECT_EQ(exponential_form(124980.0L, 10), " 1.3E+0005");
  EXPECT_EQ(exponential_form(12498.0L, 10), " 1.2E+0004");
  EXPECT_EQ(exponential_form(1249970.0L, 10), " 1.2E+0006");
}

TEST(DisplayRounding, FourNinesRuleAndHalves) {
  struct Row {
    const char* digits;
    int m;
    const char* result;
    int exp_change;
  };
  const Row rows[] = {
      {"4990", 0, "1", 1},     {"499", 0, "", 0},      {"4980", 0, "1", 1},    {"4970", 0, "", 0},
      {"12498", 2, "12", 0},   {"124980", 2, "13", 0}, {"124989", 2, "13", 0}, {"1249", 2, "12", 0},
      {"1245999", 2, "12", 0}, {"125", 2, "13", 0},    {"1995", 3, "2", 0},    {"995", 2, "1", 1},
      {"5", 0, "1", 1},        {"4", 0, "", 0},        {"1200", 2, "12", 0},
  };
  for (const auto& r : rows) {
    writing::Digits dg;
    dg.n = static_cast<int32_t>(std::strlen(r.digits));
    std::memcpy(dg.d, r.digits, static_cast<std::size_t>(dg.n));
    dg.exp10 = 7;
    writing::round_display(dg, r.m);
    EXPECT_EQ(std::string(dg.d, static_cast<std::size_t>(dg.n)), r.result) << r.digits;
    EXPECT_EQ(dg.exp10, 7 + r.exp_change) << r.digits;
  }
}

TEST(DefaultForm, TiesToEvenAtTheTwentyFirstDigit) {
  // Exact in extended: 22 significant digits ending in 5.
  EXPECT_EQ(default_form(near("1152921504606846976.125")), " 1.15292150460684697612E+0018");
  EXPECT_EQ(default_form(near("1152921504606846976.375")), " 1.15292150460684697638E+0018");
}

TEST(DefaultForm, ExtremeFiniteValues) {
  using L = std::numeric_limits<long double>;
  EXPECT_EQ(default_form(L::max()), " 1.18973149535723176502E+4932");
  EXPECT_EQ(default_form(-L::max()), "-1.18973149535723176502E+4932");
  EXPECT_EQ(default_form(L::min()), " 3.36210314311209350626E-4932");
  EXPECT_EQ(default_form(L::denorm_min()), " 3.64519953188247460253E-4951");
  EXPECT_EQ(default_form(-L::denorm_min()), "-3.64519953188247460253E-4951");
  // Largest denormal.
  EXPECT_EQ(default_form(from_bits(0, 0x7FFFFFFFFFFFFFFFull)), " 3.36210314311209350590E-4932");
  EXPECT_EQ(fixed_form(L::denorm_min(), 0, 216), "0." + std::string(216, '0'));
  EXPECT_EQ(fixed_form(L::max(), 0, 2), " 1.2E+4932");
}

TEST(SpecialPatterns, InfinitiesNansAndInvalidEncodings) {
  struct Row {
    uint16_t se;
    uint64_t sig;
    const char* text;  // default form without its padding
  };
  const Row rows[] = {
      {0x7FFF, 0x8000000000000000ull, "+Inf"}, {0xFFFF, 0x8000000000000000ull, "-Inf"},
      {0x7FFF, 0xC000000000000000ull, "Nan"},  // quiet NaN
      {0xFFFF, 0xC000000000000000ull, "Nan"},  // negative quiet NaN: no sign
      {0x7FFF, 0x8000000000000001ull, "Nan"},  // signalling NaN
      {0x7FFF, 0x0000000000000000ull, "Nan"},  // pseudo-infinity
      {0x7FFF, 0x4000000000000000ull, "Nan"},  // pseudo-NaN
      {0x3FFF, 0x4000000000000000ull, "Nan"},  // unnormal
      {0x8001, 0x0000000000000000ull, "Nan"},  // unnormal zero
      {0x7FFE, 0x7FFFFFFFFFFFFFFFull, "Nan"},  // unnormal at the top exponent
  };
  for (const auto& r : rows) {
    const long double x = from_bits(r.se, r.sig);
    const std::string t = r.text;
    EXPECT_EQ(default_form(x), std::string(29 - t.size(), ' ') + t) << std::hex << r.se << r.sig;
    EXPECT_EQ(fixed_form(x, 8, 3), std::string(8 - t.size(), ' ') + t);
    EXPECT_EQ(fixed_form(x, 0, 3), t);
    EXPECT_EQ(exponential_form(x, 2), t);
  }
  // Pseudo-denormals (zero exponent, integer bit set) are values: 2^63 * 2^-16445 = 2^-16382.
  const long double pseudo = from_bits(0, 0x8000000000000000ull);
  EXPECT_EQ(default_form(pseudo), default_form(std::numeric_limits<long double>::min()));
  EXPECT_EQ(default_form(from_bits(0x8000, 0xC000000000000000ull)),
            "-5.04315471466814025939E-4932");
}

TEST(Count, DigitsAndMinus) {
  EXPECT_EQ(count_text(0), "0");
  EXPECT_EQ(count_text(7), "7");
  EXPECT_EQ(count_text(4294967295LL), "4294967295");
  EXPECT_EQ(count_text(-1), "-1");
  EXPECT_EQ(count_text(-2147483648LL), "-2147483648");
  EXPECT_EQ(count_text(INT64_MIN), "-9223372036854775808");
  std::string s = "n=";
  append_count(s, 120);
  EXPECT_EQ(s, "n=120");
}

TEST(AppendForms, AddToTheCallersString) {
  std::string s = "x";
  append_default(s, 12.0L);
  append_fixed(s, 2.5L, 6, 1);
  append_exponential(s, 2.5L, 10);
  EXPECT_EQ(s, "x 1.20000000000000000000E+0001   2.5 2.5E+0000");
}

// ---- The quick route against the exact one ----------------------------------------------

void expect_same_route(uint64_t sig, int32_t p2, int& fast_count) {
  writing::Leading22 fast{}, exact{};
  writing::leading22_exact(sig, p2, exact);
  if (!writing::leading22_fast(sig, p2, fast)) return;
  ++fast_count;
  ASSERT_TRUE(fast.q == exact.q && fast.sticky == exact.sticky && fast.exp10 == exact.exp10)
      << "significand " << sig << " power2 " << p2;
}

TEST(DigitRoutes, QuickRouteEqualsExactRoute) {
  std::mt19937_64 rng(20240611);
  int fast_count = 0;
  int total = 0;
  // Random significands over the exponents the quick route may take, and beyond its edges.
  for (int i = 0; i < 200000; ++i) {
    uint64_t sig = rng() | 0x8000000000000000ull;
    if (i % 4 == 1) sig &= ~((uint64_t{1} << (rng() % 64)) - 1);  // short significands
    const int32_t p2 = static_cast<int32_t>(rng() % 500) - 300;
    expect_same_route(sig, p2, fast_count);
    ++total;
  }
  // Denormal-sized significands.
  for (int i = 0; i < 2000; ++i) {
    const uint64_t sig = (rng() >> (rng() % 64)) | 1;
    expect_same_route(sig, static_cast<int32_t>(rng() % 400) - 300, fast_count);
    ++total;
  }
  // Powers of ten, exact up to 10^27, and their neighbours: the digit count changes there.
  for (int k = 0; k <= 27; ++k) {
    unsigned __int128 v = 1;
    for (int j = 0; j < k; ++j) v *= 10;
    int shift = 0;
    while ((v >> 64) != 0 || (static_cast<uint64_t>(v) >> 63) == 0) {
      if ((v >> 64) != 0) {
        v >>= 1;
        --shift;
      } else {
        v <<= 1;
        ++shift;
      }
    }
    const uint64_t sig = static_cast<uint64_t>(v);
    for (int64_t delta = -2; delta <= 2; ++delta) {
      expect_same_route(sig + static_cast<uint64_t>(delta), -shift, fast_count);
      total += 1;
    }
  }
  // Every guess of the decimal exponent is checked against GMP along the whole range.
  for (int32_t p2 = -16445; p2 <= 16320; p2 += 7) {
    writing::Leading22 exact{};
    writing::leading22_exact(0x8000000000000000ull, p2, exact);
    writing::Leading22 again{};
    writing::leading22_exact(0xFFFFFFFFFFFFFFFFull, p2, again);
    ASSERT_GE(exact.q, static_cast<unsigned __int128>(1e21L));
    ASSERT_LE(exact.exp10, again.exp10);
  }
  EXPECT_GT(fast_count, total / 2);
}

// The 21-digit string is that of the exact value rounded to nearest, ties to even; glibc's
// printf with 20 decimals in the exponential notation gives the same digits.
TEST(DigitRoutes, DefaultFormDigitsMatchCorrectRounding) {
  std::mt19937_64 rng(77);
  char buf[64];
  for (int i = 0; i < 20000; ++i) {
    const uint64_t sig = rng() | 0x8000000000000000ull;
    const auto se = static_cast<uint16_t>(1 + rng() % 0x7FFE);
    const long double x = from_bits(se, sig);
    std::snprintf(buf, sizeof buf, "%.20Le", x);
    const std::string ours = default_form(x);
    const std::string theirs = buf;
    const std::size_t e = theirs.find('e');
    ASSERT_EQ(ours.substr(1, 22), theirs.substr(0, 22)) << theirs;
    ASSERT_EQ(std::atoi(ours.c_str() + 24), std::atoi(theirs.c_str() + e + 1)) << theirs;
  }
}

}  // namespace
}  // namespace gt::text
