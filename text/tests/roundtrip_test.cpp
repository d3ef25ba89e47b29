// A value written in the default form and read back by the real-number rule keeps its bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "testsupport/bits.h"
#include "text/source.h"
#include "text/text.h"

namespace gt::text {
namespace {

using testsupport::from_bits;
using testsupport::same_bits;

long double read_back(const std::string& text) {
  MemorySource in(text);
  return read_real(in);
}

void expect_round_trip(long double x) {
  const std::string text = default_form(x);
  const long double y = read_back(text);
  ASSERT_TRUE(same_bits(x, y)) << text << " read back as " << default_form(y);
}

TEST(RoundTrip, FixedValues) {
  using L = std::numeric_limits<long double>;
  const long double values[] = {0.0L,
                                -0.0L,
                                L::denorm_min(),
                                -L::denorm_min(),
                                L::min(),
                                L::max(),
                                -L::max(),
                                1.0L,
                                0.1L,
                                -2.5L,
                                1e300L,
                                1e-300L,
                                from_bits(0, 0x7FFFFFFFFFFFFFFFull)};
  for (long double x : values) expect_round_trip(x);
  EXPECT_EQ(read_back(default_form(L::infinity())), L::infinity());
  EXPECT_EQ(read_back(default_form(-L::infinity())), -L::infinity());
  const long double nan = read_back(default_form(L::quiet_NaN()));
  EXPECT_NE(nan, nan);
}

// Canonical patterns with the exponent spread over the whole range, denormals and zeros among
// them. Fewer cases under the sanitizers, which slow the conversions down a lot.
TEST(RoundTrip, RandomPatternsKeepTheirBits) {
  const int cases = std::getenv("GT_SANITIZED") != nullptr ? 20000 : 1000000;
  std::mt19937_64 rng(0x5eed);
  for (int i = 0; i < cases; ++i) {
    const uint64_t r = rng();
    const uint16_t sign = (r & 1) ? 0x8000 : 0;
    uint16_t exponent;
    uint64_t significand = rng();
    switch ((r >> 1) % 16) {
      case 0:  // denormal with a random number of leading zeros, or a zero
        exponent = 0;
        significand = (significand & 0x7FFFFFFFFFFFFFFFull) >> ((r >> 8) % 64);
        break;
      case 1:  // moderate magnitudes, where the quick routes apply
        exponent = static_cast<uint16_t>(0x3FFF - 200 + (r >> 8) % 400);
        significand |= 0x8000000000000000ull;
        break;
      default:
        exponent = static_cast<uint16_t>(1 + (r >> 8) % 0x7FFE);
        significand |= 0x8000000000000000ull;
        break;
    }
    expect_round_trip(from_bits(sign | exponent, significand));
  }
}

}  // namespace
}  // namespace gt::text
