// The factorisation's shared passes (the row norms, and the one pass per column that forms the
// multipliers, takes the next column's panel steps and searches it) and its look-ahead (the next
// panel factorised on one thread while the others update the rest, its exchanges of the rest
// made afterwards) against the plain order of reference_mdtgen, to the bit: the factorised
// matrix, the exchanges, the verdict and every floating-point flag raised, at 1, 2, 3 and 7
// threads with the sharing forced on small matrices and narrow panels (which the look-ahead
// takes on these orders). detgen's fault must be that of the plain order's flags, and its f, k
// and term those of detgen with the blocking and sharing off (its scaling reads only the
// factorisation, which the first comparison ties to the plain order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tests/test_setup.h"
#include "numeric/kernels/tuning.h"
#include "testsupport/bits.h"
#include "testsupport/random_matrices.h"
#include "testsupport/reference_kernels.h"

namespace gt::numeric::kernels {
namespace {

using testsupport::first_difference;
using testsupport::reference_mdtgen;
using testsupport::same_bits;

using Matrix = std::vector<long double>;
using testsupport::random_decimals;
using testsupport::random_integers;

Matrix small_integers(uint32_t n, unsigned seed) { return random_integers(n, seed, -3, 3); }

// Whole zero columns (the first among them, so that the very first search finds nothing, and
// some inside and at the edges of panels) and a zero row: columns neither exchanged nor
// eliminated, and the singular verdict.
Matrix zero_columns(uint32_t n) {
  Matrix a = random_decimals(n, 11);
  for (uint32_t j : {0U, 5U, 6U, 63U, 64U, n - 1})
    for (uint32_t i = 0; i < n; ++i) a[i * n + j] = 0;
  for (uint32_t j = 0; j < n; ++j) a[(n / 3) * n + j] = 0;
  return a;
}

// Every third row starts with 40 negative zeros and every seventh with 40 positive ones: their
// multipliers are zeros of either sign for the first steps, which their masks leave out. A
// subtraction of a zero product would show: -0 - (-0) is +0.
Matrix zero_multipliers(uint32_t n) {
  Matrix a = random_decimals(n, 12);
  for (uint32_t i = 1; i < n; ++i) {
    const long double zero = i % 7 == 0 ? 0.0L : -0.0L;
    if (i % 3 == 0 || i % 7 == 0)
      for (uint32_t j = 0; j < 40 && j < n; ++j) a[i * n + j] = zero;
  }
  return a;
}

// Every row holds the same whole numbers (so the very same norm) in its own random order, and
// column 0 holds the largest, 2000, first in row 49 and again in every fifth row after it,
// across every chunk boundary of the first pass: the first met must be chosen.
Matrix equal_quotients(uint32_t n) {
  std::mt19937 gen(14);
  std::uniform_int_distribution<int> integers(-1000, 1000);
  std::vector<long double> values(n);
  for (auto& v : values) v = static_cast<long double>(integers(gen));
  values[0] = 2000;
  Matrix a(static_cast<std::size_t>(n) * n);
  for (uint32_t i = 0; i < n; ++i) {
    std::vector<long double> row = values;
    std::shuffle(row.begin(), row.end(), gen);
    const std::size_t largest = std::find(row.begin(), row.end(), 2000.0L) - row.begin();
    const bool tie_row = i >= 49 && (i - 49) % 5 == 0;
    if (tie_row) std::swap(row[0], row[largest]);
    if (!tie_row && largest == 0) std::swap(row[0], row[1]);
    std::copy(row.begin(), row.end(), a.begin() + static_cast<std::ptrdiff_t>(i) * n);
  }
  return a;
}

// A NaN inside the matrix: the pivot rule never takes it, and the invalid operation it raises
// must be that of the plain order.
Matrix with_nan(uint32_t n) {
  Matrix a = random_decimals(n, 13);
  a[80 * n + 3] = std::numeric_limits<long double>::quiet_NaN();
  return a;
}

// A matrix, and what its plain factorisation must show for the case to test what it is there
// for: its verdict (0: either), the first row exchanged with row 1 (0: any), the flags that it
// must raise, and whether it may end in a fault.
struct Case {
  const char* name;
  uint32_t n;
  Matrix a;
  int32_t term = 0;
  int32_t first_pivot = 0;
  int must_raise = 0;
  bool may_fault = false;
};

std::vector<Case> cases() {
  return {
      {"one", 1, {2.5L}, kTermDone},
      {"two", 2, {0, 1, 3, 4}, kTermDone, 2},
      {"decimals_150", 150, random_decimals(150, 1), kTermDone},
      {"decimals_67", 67, random_decimals(67, 2), kTermDone},
      {"small_integers_130", 130, small_integers(130, 3)},
      {"zero_columns", 140, zero_columns(140), kTermSingular},
      {"zero_multipliers", 150, zero_multipliers(150), kTermDone},
      {"equal_quotients", 200, equal_quotients(200), kTermDone, 50},
      {"near_overflow", 120, random_decimals(120, 4, 1e4930L), 0, 0, FE_OVERFLOW, true},
      {"near_underflow", 120, random_decimals(120, 5, 1e-4934L), kTermDone, 0, FE_UNDERFLOW},
      {"nan", 120, with_nan(120), 0, 0, FE_INVALID, true},
  };
}

// Sharing from the first row (with panels of 1, 3, 8 and 64 columns) or from 70 rows, so that
// a factorisation turns from shared passes to passes on the caller midway. More than one thread
// and panels of up to 8 columns take the look-ahead for all but the last panels.
std::vector<NumericTuning> tunings() {
  std::vector<NumericTuning> all;
  for (uint32_t threads : {1U, 2U, 3U, 7U}) {
    for (auto [threshold, block] : {std::pair{1U, 1U}, std::pair{1U, 3U}, std::pair{1U, 8U},
                                    std::pair{1U, 64U}, std::pair{70U, 5U}}) {
      NumericTuning t;
      t.parallel_threshold = threshold;
      t.block_size = block;
      t.threads = threads;
      all.push_back(t);
    }
  }
  return all;
}

std::string where(const Case& c, const NumericTuning& t) {
  return std::string(c.name) + " threads=" + std::to_string(t.threads) +
         " threshold=" + std::to_string(t.parallel_threshold) +
         " block=" + std::to_string(t.block_size);
}

TEST(LuSharedPass, FactorisationExchangesVerdictAndFlagsMatchThePlainOrder) {
  for (const Case& c : cases()) {
    Matrix ref = c.a;
    std::vector<int32_t> ref_piv(c.n);
    int32_t ref_term = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    reference_mdtgen(static_cast<int32_t>(c.n), ref, ref_piv, ref_term);
    const int ref_flags = std::fetestexcept(FE_ALL_EXCEPT);
    for (const NumericTuning& tuning : tunings()) {
      Matrix fast = c.a;
      std::vector<int32_t> piv(c.n, -1);
      std::feclearexcept(FE_ALL_EXCEPT);
      const int32_t term = mdtgen(static_cast<int32_t>(c.n), static_cast<int32_t>(c.n), fast.data(),
                                  piv.data(), setup_with(tuning));
      const int flags = std::fetestexcept(FE_ALL_EXCEPT);
      std::feclearexcept(FE_ALL_EXCEPT);
      ASSERT_EQ(first_difference(fast, ref), -1) << where(c, tuning);
      ASSERT_EQ(piv, ref_piv) << where(c, tuning);
      ASSERT_EQ(term, ref_term) << where(c, tuning);
      ASSERT_EQ(flags, ref_flags) << where(c, tuning);
    }
  }
}

TEST(LuSharedPass, CasesReachTheirPaths) {
  for (const Case& c : cases()) {
    Matrix ref = c.a;
    std::vector<int32_t> piv(c.n);
    int32_t term = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    reference_mdtgen(static_cast<int32_t>(c.n), ref, piv, term);
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    const Fault fault = raised_fault();
    std::feclearexcept(FE_ALL_EXCEPT);
    if (c.term != 0) {
      EXPECT_EQ(term, c.term) << c.name;
    }
    if (c.first_pivot != 0) {
      EXPECT_EQ(piv[0], c.first_pivot) << c.name;
    }
    EXPECT_EQ(flags & c.must_raise, c.must_raise) << c.name;
    EXPECT_EQ(fault != Fault::None, c.may_fault) << c.name;
  }
}

TEST(LuSharedPass, DeterminantMatchesThePlainOrder) {
  NumericTuning plain;
  plain.parallel_threshold = 1000000;
  plain.block_size = 1;
  plain.threads = 1;
  for (const Case& c : cases()) {
    Matrix ref = c.a;
    std::vector<int32_t> ref_piv(c.n);
    int32_t ref_term = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
    reference_mdtgen(static_cast<int32_t>(c.n), ref, ref_piv, ref_term);
    const Fault ref_fault = raised_fault();
    const Determinant expected =
        detgen(static_cast<int32_t>(c.n), static_cast<int32_t>(c.n), c.a.data(), setup_with(plain));
    ASSERT_EQ(expected.fault, ref_fault) << c.name;
    if (ref_fault == Fault::None && ref_term == kTermSingular) {
      EXPECT_EQ(expected.f, 0.0L) << c.name;
      EXPECT_EQ(expected.k, 0) << c.name;
    }
    for (const NumericTuning& tuning : tunings()) {
      const Determinant d = detgen(static_cast<int32_t>(c.n), static_cast<int32_t>(c.n), c.a.data(),
                                   setup_with(tuning));
      ASSERT_EQ(d.fault, ref_fault) << where(c, tuning);
      ASSERT_EQ(d.term, expected.term) << where(c, tuning);
      ASSERT_TRUE(same_bits(d.f, expected.f)) << where(c, tuning);
      ASSERT_EQ(d.k, expected.k) << where(c, tuning);
    }
  }
}

}  // namespace
}  // namespace gt::numeric::kernels
