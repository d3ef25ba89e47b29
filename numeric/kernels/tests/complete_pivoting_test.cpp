// The elimination with complete pivoting on bare arrays: its results against the literal
// elimination, and the elements beyond the order of wider rows left untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "numeric/kernels/kernels.h"
#include "testsupport/bits.h"
#include "testsupport/reference_kernels.h"

namespace gt::numeric::kernels {
namespace {

using testsupport::bits;
using testsupport::reference_solve;

constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();

// The kernel finds the next pivot while it reduces; small integers make ties frequent, so any
// departure from the row-by-row, first-met order shows up as different bits.
TEST(SolverKernel, MatchesTheLiteralEliminationOnRandomSystems) {
  std::mt19937 gen(12345);
  for (int trial = 0; trial < 300; ++trial) {
    const uint32_t n = 1 + trial % 12;
    std::uniform_int_distribution<int> small(-4, 4);
    std::uniform_real_distribution<long double> wide(-1000, 1000);
    std::vector<long double> ab(n * (n + 1));
    for (auto& v : ab) v = trial % 2 ? static_cast<long double>(small(gen)) : wide(gen);
    for (uint32_t i = 0; i < n; ++i) ab[i * (n + 1) + (i * 7 + trial) % n] += 9;  // non-singular

    std::vector<long double> ref = ab, rc(n), rx(n);
    reference_solve(n, ref, rc, rx);
    std::vector<long double> c(n, -1.0L), x(n, -1.0L);
    solve_complete_pivoting(n, ab.data(), n + 1, c.data(), x.data());
    ASSERT_EQ(bits(ab), bits(ref)) << "trial " << trial;
    ASSERT_EQ(bits(c), bits(rc)) << "trial " << trial;
    ASSERT_EQ(bits(x), bits(rx)) << "trial " << trial;
  }
}

TEST(SolverKernel, WiderRowsKeepTheirExtraElements) {
  const uint32_t n = 3;
  const std::size_t stride = 6;
  std::vector<long double> wide(n * stride, kNan);
  const long double ab[] = {4, -2, 4, 12, 3, -6, 8, 15, 7, 3, -8, -11};
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t s = 0; s <= n; ++s) wide[r * stride + s] = ab[r * (n + 1) + s];
  std::vector<long double> c(n), x(n);
  solve_complete_pivoting(n, wide.data(), stride, c.data(), x.data());
  EXPECT_EQ(bits(x), bits(std::vector<long double>{1, 2, 3}));
  for (uint32_t r = 0; r < n; ++r)
    for (std::size_t s = n + 1; s < stride; ++s) EXPECT_TRUE(std::isnan(wide[r * stride + s]));
}

}  // namespace
}  // namespace gt::numeric::kernels
