// The solving stage on loaded run states: the order and solution it leaves to the bit, the
// error each arithmetic fault ends the run with, and the refusal of non-finite values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "extended/extended.h"
#include "numeric/finite_check.h"
#include "numeric/stages.h"
#include "testsupport/bits.h"
#include "text/run_error.h"

namespace gt::numeric {
using runstate::Matrix;
using runstate::RunState;
namespace {

using testsupport::bits;

RunState loaded(uint32_t n, const std::vector<long double>& ab) {
  runstate::LoadedData data;
  data.N = n;
  data.loaded_matrix = runstate::PackedMatrix(n, n + 1);
  for (std::size_t i = 0; i < ab.size(); ++i) data.loaded_matrix.data()[i] = extended::pack(ab[i]);
  RunState run(std::move(data));
  // Values the solving must overwrite.
  run.C.assign(n, -1.0L);
  run.X.assign(n, -1.0L);
  return run;
}

struct SolveCase {
  const char* name;
  uint32_t n;
  std::vector<long double> ab;        // as loaded
  std::vector<long double> ab_after;  // after solving
  std::vector<long double> c;
  std::vector<long double> x;
};
void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }

class SolveTable : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveTable, MatrixOrderAndSolutionToTheBit) {
  const SolveCase& tc = GetParam();
  RunState run = loaded(tc.n, tc.ab);
  std::vector<long double> ab_after(tc.ab.size(), -1.0L);
  RICERCA_SOLUZIONE(run, nullptr, ab_after);
  EXPECT_EQ(bits(ab_after), bits(tc.ab_after));
  EXPECT_EQ(bits(run.C), bits(tc.c));
  EXPECT_EQ(bits(run.X), bits(tc.x));
}

INSTANTIATE_TEST_SUITE_P(
    Solver, SolveTable,
    ::testing::Values(
        // Equal magnitudes: the first met row by row wins; the row exchange of step 1 leaves
        // column 0 in place and its column exchange reaches the finished row 0.
        SolveCase{"worked_example",
                  3,
                  {4, -2, 4, 12, 3, -6, 8, 15, 7, 3, -8, -11},
                  {8, 3, -6, 15, 4, 10, -3, 4, -8, 2.5L, 1.75L, 3.5L},
                  {2, 0, 1},
                  {1, 2, 3}},
        SolveCase{"single_equation", 1, {4, 10}, {4, 10}, {0}, {2.5L}},
        SolveCase{
            "zero_on_the_diagonal", 2, {0, 1, 1, 1, 0, 2}, {1, 0, 1, 0, 1, 2}, {1, 0}, {2, 1}},
        SolveCase{
            "pivot_in_row_only", 2, {1, 4, 9, 2, 1, 4}, {4, 1, 9, 1, 1.75L, 1.75L}, {1, 0}, {1, 2}},
        SolveCase{"pivot_in_column_only",
                  2,
                  {1, 2, 5, 4, 1, 6},
                  {4, 1, 6, 1, 1.75L, 3.5L},
                  {0, 1},
                  {1, 2}},
        SolveCase{"pivot_on_the_diagonal",
                  2,
                  {4, 1, 6, 1, 2, 5},
                  {4, 1, 6, 1, 1.75L, 3.5L},
                  {0, 1},
                  {1, 2}},
        // The multiplier 1/3 is rounded once and the inexact result passes silently.
        SolveCase{"rounded_multiplier",
                  2,
                  {3, 1, 1, 1, 1, 1},
                  {3, 1, 1, 1, 1.0L - (1.0L / 3.0L) * 1.0L, 1.0L - (1.0L / 3.0L) * 1.0L},
                  {0, 1},
                  {0, 1}}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  uint32_t n;
  std::vector<long double> ab;
  const char* error;  // the class line of the run-time error
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTable, EndsWithTheMatchingError) {
  const FaultCase& tc = GetParam();
  RunState run = loaded(tc.n, tc.ab);
  try {
    RICERCA_SOLUZIONE(run, nullptr);
    FAIL() << "no error";
  } catch (const text::RunError& e) {
    EXPECT_STREQ(e.what(), tc.error);
  }
}

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Solver, FaultTable,
    ::testing::Values(
        // Singular, but the gate lets it through: the last diagonal entry comes out exactly 0.
        FaultCase{"singular_by_rounding",
                  3,
                  {-9, 24, -12, 1, -5, 0, 4, 1, -2, -8, 8, 1},
                  "EZeroDivide: Division by zero"},
        FaultCase{"reduction_overflows",
                  2,
                  {1e4932L, 1e4932L, 0, -1e4932L, 1e4932L, 0},
                  "EOverflow: Floating point overflow"},
        FaultCase{"nan_coefficient",
                  2,
                  {1, kNan, 1, 0, 1, 1},
                  "EInvalidOp: Invalid floating point operation"},
        FaultCase{"infinite_right_hand_side",
                  2,
                  {1, 0, 1, 0, 1, -kInf},
                  "EInvalidOp: Invalid floating point operation"},
        FaultCase{"zero_block",
                  3,
                  {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3},
                  "EInvalidOp: Invalid floating point operation"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A remaining block of zeros chooses no pivot; the position of the previous step's pivot must
// not be used to exchange the finished row 0 into the block.
TEST(Solver, ZeroBlockDoesNotExchangeFinishedRows) {
  RunState run = loaded(3, {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3});
  std::vector<long double> ab_after(12, -1.0L);
  EXPECT_THROW(RICERCA_SOLUZIONE(run, nullptr, ab_after), text::RunError);
  EXPECT_EQ(bits(std::vector<long double>(ab_after.begin(), ab_after.begin() + 4)),
            bits(std::vector<long double>{1, 1, 1, 1}));
  EXPECT_EQ(bits(run.C), bits(std::vector<long double>{0, 1, 2}));
}

TEST(Solver, UnderflowPassesSilently) {
  // 1e-4000 / 1e4000 underflows to zero without a fault.
  RunState run = loaded(1, {1e4000L, 1e-4000L});
  RICERCA_SOLUZIONE(run, nullptr);
  EXPECT_EQ(bits(run.X[0]), bits(1e-4000L / 1e4000L));
}

TEST(CheckFinite, RefusesEveryNonFiniteValueIncludingRightHandSides) {
  const Matrix m(2, 3);
  EXPECT_NO_THROW(check_finite(m.data(), m.size(), 1));
  for (long double bad : {kInf, -kInf, kNan}) {
    for (std::size_t i = 0; i < m.size(); ++i) {
      Matrix t = m.copy();
      t.data()[i] = bad;
      EXPECT_THROW(check_finite(t.data(), t.size(), 1), text::RunError) << i;
    }
  }
}

// A matrix large enough to be shared: a value that is not finite is found in whichever
// thread's share it lies, the first, a middle one or the last.
TEST(CheckFinite, SharedBetweenThreadsFindsTheValueInAnyShare) {
  Matrix m(300, 301);
  for (uint32_t threads : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(threads);
    EXPECT_NO_THROW(check_finite(m.data(), m.size(), threads));
    for (std::size_t i : {std::size_t{0}, m.size() / 2 + 1, m.size() - 1}) {
      m.data()[i] = kNan;
      EXPECT_THROW(check_finite(m.data(), m.size(), threads), text::RunError) << i;
      m.data()[i] = 0.0L;
    }
  }
}

// The loaded values' check before the solving notice: an infinity or a NaN anywhere, the
// right-hand sides included, in whichever thread's share it lies, ends the run with the
// invalid-operation error.
TEST(CheckFinite, RefusesEveryNonFiniteLoadedValue) {
  for (const uint32_t n : {2u, 300u}) {
    runstate::PackedMatrix m(n, n + 1);
    for (uint32_t threads : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " threads " << threads);
      EXPECT_NO_THROW(check_finite(m, threads));
      for (long double bad : {kInf, -kInf, kNan}) {
        for (std::size_t i : {std::size_t{0}, m.size() / 2 + 1, m.size() - 1}) {
          m.data()[i] = extended::pack(bad);
          try {
            check_finite(m, threads);
            ADD_FAILURE() << "no error at " << i;
          } catch (const text::RunError& e) {
            EXPECT_STREQ(e.what(), "EInvalidOp: Invalid floating point operation");
          }
          m.data()[i] = extended::pack(-0.0L);
        }
      }
    }
  }
}

}  // namespace
}  // namespace gt::numeric
