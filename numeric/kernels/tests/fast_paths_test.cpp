// The blocked, register-tiled and shared paths of the kernels against plain renderings of the
// elimination, to the bit, for sizes around the panel width and with the sharing forced on.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extended/extended.h"
#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tests/test_setup.h"
#include "numeric/kernels/tuning.h"
#include "testsupport/bits.h"
#include "testsupport/reference_kernels.h"

namespace gt::numeric::kernels {
namespace {

using testsupport::reference_mdtgen;
using testsupport::reference_solve;

using testsupport::first_difference;
using testsupport::same_bits;

enum class Fill { SmallIntegers, Decimals, ZeroColumnsAndRows, Singular };

std::vector<long double> random_matrix(uint32_t rows, uint32_t cols, Fill fill, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_int_distribution<int> digits(-99999, 99999);
  std::vector<long double> m(static_cast<std::size_t>(rows) * cols);
  for (auto& v : m) {
    v = fill == Fill::Decimals ? static_cast<long double>(digits(gen)) / 1000.0L
                               : static_cast<long double>(small(gen));
  }
  if (fill == Fill::ZeroColumnsAndRows && rows > 2) {
    // Many exact-zero multipliers: a sparse band of zeros in the leading columns.
    for (uint32_t i = 0; i < rows; i += 2)
      for (uint32_t j = 0; j < cols / 2; ++j) m[static_cast<std::size_t>(i) * cols + j] = 0;
    for (uint32_t j = 0; j < cols; ++j) m[static_cast<std::size_t>(rows / 2) * cols + j] = 0;
  }
  if (fill == Fill::Singular && rows > 2) {
    // Row 1 repeats row 0 and row 2 is their sum, scaled.
    for (uint32_t j = 0; j < cols; ++j) {
      m[cols + j] = m[j];
      m[2 * static_cast<std::size_t>(cols) + j] = 3 * m[j];
    }
  }
  return m;
}

const uint32_t kSizes[] = {1, 2, 7, 33, 97, 130};
const Fill kFills[] = {Fill::SmallIntegers, Fill::Decimals, Fill::ZeroColumnsAndRows,
                       Fill::Singular};

std::vector<NumericTuning> tunings() {
  return {
      NumericTuning{},               // defaults
      NumericTuning{1, 48, 0},       // shared from the first row on
      NumericTuning{1, 5, 2},        // narrow panels, two threads
      NumericTuning{1, 64, 3},       // widest panel, more parts than cores
      NumericTuning{1000000, 1, 1},  // one column per panel, no sharing
  };
}

TEST(FastMdtgen, FactorisationPivotsAndTermMatchThePlainOrder) {
  for (const NumericTuning& tuning : tunings()) {
    const KernelSetup setup = setup_with(tuning);
    for (uint32_t n : kSizes) {
      for (Fill fill : kFills) {
        const std::vector<long double> input = random_matrix(n, n, fill, n * 31 + 7);
        std::vector<long double> ref = input, fast = input;
        std::vector<int32_t> ref_piv(n), fast_piv(n, -1);
        int32_t ref_term = 0, fast_term = 0;
        reference_mdtgen(static_cast<int32_t>(n), ref, ref_piv, ref_term);
        fast_term = mdtgen(static_cast<int32_t>(n), static_cast<int32_t>(n), fast.data(),
                           fast_piv.data(), setup);
        const std::string where = "n=" + std::to_string(n) +
                                  " fill=" + std::to_string(static_cast<int>(fill)) +
                                  " block=" + std::to_string(tuning.block_size) +
                                  " threshold=" + std::to_string(tuning.parallel_threshold);
        ASSERT_EQ(first_difference(fast, ref), -1) << where;
        ASSERT_EQ(fast_piv, ref_piv) << where;
        ASSERT_EQ(fast_term, ref_term) << where;
        if (fill == Fill::Singular && n > 2) {
          EXPECT_EQ(fast_term, kTermSingular) << where;
        }
      }
    }
  }
}

TEST(FastMdtgen, RowsOfZeroMultiplierReceiveNoSubtraction) {
  // Row 1 has the multiplier +0 at step 1; a subtraction of +0 * -3 would turn its -0 into +0,
  // and the multiplier of step 2 would then come out +0 instead of -0. Row 3 repeats the case in
  // the last column (+0 * -1), which lies right of a narrow panel. The flags raised must also be
  // those of the plain order.
  for (const NumericTuning& tuning : tunings()) {
    const KernelSetup setup = setup_with(tuning);
    std::vector<long double> a = {4, -3,    1, -1,  //
                                  0, -0.0L, 2, 0,   //
                                  1, 1,     5, 0,   //
                                  0, 0,     1, -0.0L};
    std::vector<long double> ref = a;
    std::vector<int32_t> piv(4), ref_piv(4);
    int32_t term = 0, ref_term = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    reference_mdtgen(4, ref, ref_piv, ref_term);
    const int ref_flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    term = mdtgen(4, 4, a.data(), piv.data(), setup);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), ref_flags);
    EXPECT_EQ(first_difference(a, ref), -1) << "block " << tuning.block_size;
    EXPECT_EQ(piv, ref_piv);
    EXPECT_EQ(term, ref_term);
    // Row 1 ended at row 2 after the exchange of step 2; its multiplier of step 2 is -0.
    EXPECT_EQ(piv[1], 3);
    EXPECT_TRUE(std::signbit(a[2 * 4 + 1]) && a[2 * 4 + 1] == 0);
    EXPECT_TRUE(std::signbit(a[3 * 4 + 3]) && a[3 * 4 + 3] == 0);
  }
}

// The pivot search of the factorisation runs in the stretches of rows that update the column,
// and its multipliers are formed in stretches too. Every row is a cyclic shift of one row of
// values 1 to 4 plus 0.5 (1 + i mod 7) in one column of its own, so that the greatest scaled
// quotient of column 0, 4 over the least norm, is met in rows 7, 35, 63, ... of several
// stretches: the first met must win, as in the row-by-row search.
TEST(FastMdtgen, EqualQuotientsAcrossStretchesKeepTheLowestRow) {
  const uint32_t n = 200;
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) a[i * n + j] = static_cast<long double>(1 + (i + 3 * j) % 4);
  for (uint32_t i = 0; i < n; ++i) a[i * n + 1 + i % (n - 1)] += 0.5L * (1 + i % 7);
  for (const NumericTuning& tuning :
       {NumericTuning{1, 48, 2}, NumericTuning{1, 5, 3}, NumericTuning{64, 64, 2}}) {
    std::vector<long double> ref = a, fast = a;
    std::vector<int32_t> ref_piv(n), fast_piv(n, -1);
    int32_t ref_term = 0;
    reference_mdtgen(static_cast<int32_t>(n), ref, ref_piv, ref_term);
    const int32_t fast_term = mdtgen(static_cast<int32_t>(n), static_cast<int32_t>(n), fast.data(),
                                     fast_piv.data(), setup_with(tuning));
    EXPECT_EQ(fast_piv[0], 8);  // row 7, counted from 1
    EXPECT_EQ(first_difference(fast, ref), -1) << "block " << tuning.block_size;
    EXPECT_EQ(fast_piv, ref_piv) << "block " << tuning.block_size;
    EXPECT_EQ(fast_term, ref_term);
  }
}

TEST(FastDetgen, ResultMatchesThePlainFactorisation) {
  for (const NumericTuning& tuning : tunings()) {
    const KernelSetup setup = setup_with(tuning);
    for (uint32_t n : kSizes) {
      for (Fill fill : {Fill::SmallIntegers, Fill::Decimals}) {
        const std::vector<long double> input = random_matrix(n, n, fill, n + 3);
        const Determinant fast =
            detgen(static_cast<int32_t>(n), static_cast<int32_t>(n), input.data(), setup);
        // The same with the sharing and blocking off.
        const Determinant ref = detgen(static_cast<int32_t>(n), static_cast<int32_t>(n),
                                       input.data(), setup_with(NumericTuning{1000000, 1, 1}));
        ASSERT_TRUE(same_bits(fast.f, ref.f)) << n;
        ASSERT_EQ(fast.k, ref.k) << n;
        ASSERT_EQ(fast.term, ref.term) << n;
        ASSERT_EQ(fast.fault, ref.fault) << n;
      }
    }
  }
}

// The solving in place (solve_complete_pivoting), and in the compact storage from the same
// loaded matrix, which must give the same final matrix, column order, solution and fault.
Solved solve_both_ways(uint32_t n, std::vector<long double>& ab, std::size_t stride,
                       std::vector<long double>& c, std::vector<long double>& x,
                       const KernelSetup& setup) {
  std::vector<extended::Packed> loaded;
  for (long double v : ab) loaded.push_back(extended::pack(v));
  std::vector<long double> final_ab(ab.size(), -5.0L), cc = c, cx = x;
  std::vector<long double> work(solver_work_bytes(n) / sizeof(long double) + 1, 3.0L);
  const Solved compact = solve_compact(n, loaded.data(), stride, work.data(), cc.data(), cx.data(),
                                       setup, final_ab.data(), stride);
  const Solved solved = solve_complete_pivoting(n, ab.data(), stride, c.data(), x.data(), setup);
  EXPECT_EQ(compact.fault, solved.fault);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t col = 0; col <= n; ++col)
      EXPECT_TRUE(same_bits(final_ab[r * stride + col], ab[r * stride + col]))
          << "row " << r << " column " << col;
  EXPECT_EQ(first_difference(cc, c), -1);
  EXPECT_EQ(first_difference(cx, x), -1);
  return solved;
}

TEST(FastSolver, MatrixOrderAndSolutionMatchThePlainOrder) {
  for (const NumericTuning& tuning : tunings()) {
    const KernelSetup setup = setup_with(tuning);
    for (uint32_t n : kSizes) {
      for (Fill fill : {Fill::SmallIntegers, Fill::Decimals}) {
        std::vector<long double> ab = random_matrix(n, n + 1, fill, n * 17 + 1);
        // Keep it regular so that no division by zero ends the run early.
        for (uint32_t i = 0; i < n; ++i) ab[i * (n + 1) + (i * 5) % n] += 7;
        std::vector<long double> ref = ab, rc(n), rx(n), c(n), x(n);
        reference_solve(n, ref, rc, rx);
        solve_both_ways(n, ab, n + 1, c, x, setup);
        const std::string where = "n=" + std::to_string(n) +
                                  " threshold=" + std::to_string(tuning.parallel_threshold) +
                                  " threads=" + std::to_string(tuning.threads);
        ASSERT_EQ(first_difference(ab, ref), -1) << where;
        ASSERT_EQ(first_difference(c, rc), -1) << where;
        ASSERT_EQ(first_difference(x, rx), -1) << where;
      }
    }
  }
}

// Only the first of equal magnitudes may become the pivot: a matrix of +-1 makes every entry a
// tie, so a stretch of rows folded out of order picks a different pivot at once.
TEST(FastSolver, EqualMagnitudesAcrossStretchesKeepTheFirstMet) {
  const KernelSetup setup = setup_with(NumericTuning{1, 48, 3});
  const uint32_t n = 40;
  std::vector<long double> ab(n * (n + 1));
  std::mt19937 gen(5);
  for (auto& v : ab) v = gen() % 2 ? 1.0L : -1.0L;
  for (uint32_t i = 0; i < n; ++i) ab[i * (n + 1) + (n - 1 - i)] = 64;  // regular
  std::vector<long double> ref = ab, rc(n), rx(n), c(n), x(n);
  reference_solve(n, ref, rc, rx);
  solve_both_ways(n, ab, n + 1, c, x, setup);
  EXPECT_EQ(first_difference(ab, ref), -1);
  EXPECT_EQ(first_difference(c, rc), -1);
  EXPECT_EQ(first_difference(x, rx), -1);
}

struct FaultCase {
  const char* name;
  uint32_t n;
  std::vector<long double> ab;
  Fault fault;
};

// The faults of the shared path reach the result of the step, whichever thread raised them.
TEST(FastSolver, ArithmeticFaultsWithSharingForced) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const FaultCase cases[] = {
      {"singular_by_rounding",
       3,
       {-9, 24, -12, 1, -5, 0, 4, 1, -2, -8, 8, 1},
       Fault::DivisionByZero},
      {"overflow", 2, {1e4932L, 1e4932L, 0, -1e4932L, 1e4932L, 0}, Fault::Overflow},
      {"nan", 2, {1, nan, 1, 0, 1, 1}, Fault::InvalidOperation},
  };
  for (uint32_t threads : {2u, 3u}) {
    const KernelSetup setup = setup_with(NumericTuning{1, 48, threads});
    for (const FaultCase& fc : cases) {
      std::vector<long double> ab = fc.ab, c(fc.n), x(fc.n);
      EXPECT_EQ(solve_both_ways(fc.n, ab, fc.n + 1, c, x, setup).fault, fc.fault) << fc.name;
    }
  }
}

// A fault raised only in the last rows (the last stretch, another thread's) must still end the
// solving: row 60 overflows, row 61 divides nothing, row 62 holds a NaN after the first step.
TEST(FastSolver, FaultInTheLastStretchReachesTheCaller) {
  const KernelSetup setup = setup_with(NumericTuning{1, 48, 2});
  const uint32_t n = 64;
  const uint32_t w = n + 1;
  std::vector<long double> ab(n * w, 0);
  for (uint32_t i = 0; i < n; ++i) ab[i * w + i] = 1;
  ab[0] = 1e4932L;  // the pivot of step 0, met before the equal magnitude of the last row
  ab[1] = -1e4932L;
  ab[(n - 1) * w + 0] = 1e4932L;  // the last row takes multiplier 1
  ab[(n - 1) * w + 1] = 1e4932L;  // and overflows in column 1: 1e4932 + 1e4932
  std::vector<long double> c(n), x(n);
  EXPECT_EQ(solve_both_ways(n, ab, w, c, x, setup).fault, Fault::Overflow);
}

TEST(FastDetgen, ArithmeticFaultsWithSharingForced) {
  const KernelSetup setup = setup_with(NumericTuning{1, 2, 2});
  // Overflow in the last rows of the update of the columns right of the first panel.
  const int32_t n = 9;
  std::vector<long double> a(n * n, 0);
  for (int32_t i = 0; i < n; ++i) a[i * n + i] = 1;
  a[0] = 4;
  a[n - 1] = -1e4932L;
  a[(n - 1) * n] = 1;
  a[(n - 1) * n + n - 1] = 1e4932L;
  EXPECT_EQ(detgen(n, n, a.data(), setup).fault, Fault::Overflow);
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  a[(n - 1) * n + n - 1] = nan;
  EXPECT_EQ(detgen(n, n, a.data(), setup).fault, Fault::InvalidOperation);
}

}  // namespace
}  // namespace gt::numeric::kernels
