// The faults of the kernels as values: the raised flags read in their priority, underflow and
// inexact results no fault, and the finiteness test of data.
#include "numeric/kernels/fp_faults.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <limits>
#include <vector>

namespace gt::numeric::kernels {
namespace {

TEST(FpFaults, FirstRaisedFlagInPriority) {
  struct Case {
    int raised;
    Fault fault;
  };
  const Case cases[] = {
      {0, Fault::None},
      {FE_UNDERFLOW | FE_INEXACT, Fault::None},
      {FE_OVERFLOW | FE_INEXACT, Fault::Overflow},
      {FE_DIVBYZERO | FE_OVERFLOW, Fault::DivisionByZero},
      {FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, Fault::InvalidOperation},
      {FE_INVALID | FE_UNDERFLOW, Fault::InvalidOperation},
  };
  for (const Case& c : cases) {
    clear_fp_faults();
    std::feraiseexcept(c.raised);
    EXPECT_EQ(raised_fault(), c.fault) << c.raised;
    clear_fp_faults();
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  }
}

TEST(FpFaults, AllFinite) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double tiny = std::numeric_limits<long double>::denorm_min();
  const long double big = std::numeric_limits<long double>::max();
  EXPECT_TRUE(all_finite(nullptr, 0));
  EXPECT_TRUE(all_finite(std::vector<long double>{0, -0.0L, tiny, big, -big}.data(), 5));
  for (long double bad : {inf, -inf, nan, -nan}) {
    const std::vector<long double> values = {1, 2, bad};
    EXPECT_FALSE(all_finite(values.data(), 3));
    EXPECT_TRUE(all_finite(values.data(), 2));  // only the count given is read
  }
}

}  // namespace
}  // namespace gt::numeric::kernels
