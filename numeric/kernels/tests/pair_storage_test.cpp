// The pair storage of extended reals, the solver that keeps its working matrix in it and the
// factorisation that packs its panels in it: every result to the bit against the literal
// elimination and against the same kernels in 80-bit storage, the fault raised included, with
// the sharing between threads forced on.
#include "numeric/kernels/pair_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "extended/extended.h"
#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tests/test_setup.h"
#include "numeric/kernels/tuning.h"
#include "testsupport/bits.h"
#include "testsupport/reference_kernels.h"

namespace gt::numeric::kernels {
namespace {

using testsupport::bits;
using testsupport::reference_solve;

namespace ps = pair_storage;

using testsupport::first_difference;
using testsupport::same_bits;

// An extended real from its sign, unbiased exponent and 64-bit significand (integer bit set).
long double make(bool negative, int exponent, uint64_t significand) {
  const long double magnitude = std::ldexp(static_cast<long double>(significand), exponent - 63);
  return negative ? -magnitude : magnitude;
}

TEST(PairStorage, RangeBounds) {
  const long double least = std::ldexp(1.0L, -1011);
  const long double beyond = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);
  struct Bound {
    long double x;
    bool fits;
  };
  const Bound cases[] = {
      {0.0L, true},
      {-0.0L, true},
      {least, true},
      {-least, true},
      {std::nextafter(least, 0.0L), false},
      {-std::nextafter(least, 0.0L), false},
      {std::numeric_limits<double>::denorm_min(), false},
      {std::numeric_limits<long double>::denorm_min(), false},
      {std::numeric_limits<double>::max(), true},
      {std::nextafter(beyond, 0.0L), true},
      {-std::nextafter(beyond, 0.0L), true},
      {beyond, false},
      {-beyond, false},
      {std::numeric_limits<long double>::max(), false},
      {std::numeric_limits<long double>::infinity(), false},
      {-std::numeric_limits<long double>::infinity(), false},
      {std::numeric_limits<long double>::quiet_NaN(), false},
  };
  for (const Bound& b : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(ps::fits(b.x), b.fits) << bits(b.x);
    // The decision is made with no overflow or division flag, whatever the value.
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO), 0) << bits(b.x);
  }
}

// Within the range, every significand comes back to the bit, at the ends of the range and where
// lo is a denormal double (below 2^-969), with no invalid, division or overflow flag.
TEST(PairStorage, StoreAndLoadAreExactOverTheWholeRange) {
  std::mt19937_64 gen(11);
  const int exponents[] = {-1011, -1000, -970, -969, -1, 0, 1, 63, 64, 500, 1022, 1023};
  std::vector<long double> values = {
      0.0L, -0.0L, std::nextafter(std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970), 0.0L)};
  for (int e : exponents) {
    // At 2^1023 the significands stop below that of 2^1024 - 2^970.
    const uint64_t top = e == 1023 ? 0xFFFFFFFFFFFFFBFFULL : 0xFFFFFFFFFFFFFFFFULL;
    values.push_back(make(false, e, top));
    values.push_back(make(true, e, 0x8000000000000001ULL));
    values.push_back(make(false, e, 0x8000000000000400ULL));  // a tie of the rounding to double
    for (int i = 0; i < 20; ++i)
      values.push_back(make(i % 2, e, std::min<uint64_t>(top, gen() | (1ULL << 63))));
  }
  for (long double x : values) {
    ASSERT_TRUE(ps::fits(x)) << bits(x);
    long double slot = 0.0L;
    std::feclearexcept(FE_ALL_EXCEPT);
    ps::store(&slot, x);
    const long double back = ps::load(&slot);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << bits(x);
    EXPECT_EQ(bits(back), bits(x));
  }
}

// Just outside the range the pair would lose the value: the bounds are where they must be.
TEST(PairStorage, JustOutsideTheRangeThePairWouldNotHoldTheValue) {
  const long double below = make(false, -1012, 0xFFFFFFFFFFFFFFFFULL);
  const long double above = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);
  for (long double x : {below, above}) {
    ASSERT_FALSE(ps::fits(x));
    long double slot = 0.0L;
    ps::store(&slot, x);
    EXPECT_NE(bits(ps::load(&slot)), bits(x));
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(PairStorage, ConversionOfRowsBothWays) {
  std::vector<long double> row = {0.0L, -0.0L, 1.0L / 3.0L, -1e300L, std::ldexp(3.0L, -1011)};
  const std::vector<long double> original = row;
  ps::to_pairs(row.data(), row.size());
  EXPECT_NE(first_difference(row, original), -1);  // the slots hold pairs now
  ps::to_extended(row.data(), row.size());
  EXPECT_EQ(first_difference(row, original), -1);
  for (const long double& x : row) {
    unsigned char slot[sizeof(long double)];
    std::memcpy(slot, &x, sizeof slot);
    for (std::size_t b = 10; b < sizeof slot; ++b) EXPECT_EQ(slot[b], 0) << b;
  }
}

// ---- The solver in the pair storage. ----------------------------------------------------------

// The tunings of the shared and blocked paths, as the other fast-path tests use them.
const NumericTuning kTunings[] = {
    NumericTuning{},               // defaults
    NumericTuning{1, 48, 0},       // shared from the first row on
    NumericTuning{1, 5, 2},        // two threads
    NumericTuning{1, 64, 3},       // more parts than cores
    NumericTuning{1000000, 1, 1},  // no sharing
};
const uint32_t kSizes[] = {1, 2, 7, 33, 97, 130};

// Which storage the elimination is meant to use for a case.
enum class Storage {
  Pairs,          // every step with the pairs
  Extended,       // the loaded data already holds a value outside the range
  LeavesAtStep,   // a value leaves the range at step `step` of the case
  StaysPastStep,  // no value leaves the range before step `step` + 1
  Any,            // not fixed by the data
};

struct Built {
  std::vector<long double> ab;  // n rows of n + 1
  uint32_t step = 0;            // of Storage::LeavesAtStep and Storage::StaysPastStep
};

struct PairCase {
  std::string name;
  Storage storage;
  uint32_t min_n;  // the smallest size the case is built for
  std::function<Built(uint32_t n)> build;
  Storage compact = Storage::Any;  // the same in the compact storage
};

std::vector<long double> random_system(uint32_t n, unsigned seed, bool decimals, long double scale,
                                       bool dominant = true) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> whole(-1000, 1000);
  std::uniform_int_distribution<int> milli(-999999, 999999);
  std::vector<long double> ab(static_cast<std::size_t>(n) * (n + 1));
  for (auto& v : ab) {
    v = decimals ? static_cast<long double>(milli(gen)) / 1000.0L
                 : static_cast<long double>(whole(gen));
    v = v * scale;
  }
  // Regular in practice: a dominant entry in each row, in scattered columns.
  if (dominant)
    for (uint32_t i = 0; i < n; ++i)
      ab[i * (n + 1) + (i * 7) % n] += (i % 2 ? -5000 : 5000) * scale;
  return ab;
}

// Pivots on the diagonal in order, with steps that change nothing until step s, where row R
// takes the multiplier 1 and receives v_R - v_s in column `col`: v_s stands in row s, v_R in
// row R. The diagonal is (2000 - k) 2^e, greater than any other entry, so the search takes it
// at every step; the strict upper triangle of the other rows holds small whole numbers, and
// rows s and R hold nothing else, so that no later step brings row R a new value. With e = 1013
// the pivots lie above 2^1023, where a step must guard each value against the upper bound; with
// e = 0 they lie far below it.
Built staged(uint32_t n, uint32_t s, uint32_t R, uint32_t col, long double v_s, long double v_R,
             int e = 1013) {
  const uint32_t w = n + 1;
  Built b;
  b.ab.assign(static_cast<std::size_t>(n) * w, 0.0L);
  std::mt19937 gen(n);
  for (uint32_t i = 0; i < n; ++i) {
    b.ab[i * w + i] = (2000.0L - i) * std::ldexp(1.0L, e);
    if (i == s || i == R) continue;
    for (uint32_t j = i + 1; j <= n; ++j) b.ab[i * w + j] = static_cast<int>(gen() % 7) - 3;
  }
  b.ab[R * w + s] = b.ab[s * w + s];
  b.ab[s * w + col] = v_s;
  b.ab[R * w + col] = v_R;
  b.step = s;
  return b;
}

const long double kLeast = std::ldexp(1.0L, -1011);
const long double kBeyond = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);
const long double kHalfBeyond = kBeyond / 2;  // exact: a power of two less
// The compact pairs' window.
const long double kCompactLeast = std::ldexp(1.0L, -86);
const long double kCompactBeyond = std::ldexp(1.0L, 181);

std::vector<PairCase> cases() {
  std::vector<PairCase> v;
  v.push_back({"random_integers", Storage::Pairs, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 1, false, 1), 0};
               }});
  v.push_back({"random_decimals", Storage::Pairs, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 2, true, 1), 0};
               }});
  // Near the least magnitude: lo is a denormal double in many slots.
  v.push_back({"decimals_near_2^-1000", Storage::Any, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 3, true, std::ldexp(1.0L, -1000)), 0};
               }});
  v.push_back({"entries_near_1e4000", Storage::Extended, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 4, true, 1e4000L), 0};
               }});
  v.push_back({"entries_near_1e-4000", Storage::Extended, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 5, true, 1e-4000L), 0};
               }});
  // Whole numbers up to 1.5e308: the elimination leaves the double range early.
  v.push_back({"entries_near_1.5e308", Storage::Any, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 6, false, 1.5e305L, false), 0};
               }});
  v.push_back({"extended_denormals", Storage::Extended, 1, [](uint32_t n) {
                 Built b{random_system(n, n + 7, false, 1), 0};
                 for (std::size_t i = 0; i < b.ab.size(); i += 3) b.ab[i] = 1e-4940L * (i % 5);
                 return b;
               }});
  v.push_back({"double_denormals", Storage::Extended, 1, [](uint32_t n) {
                 Built b{random_system(n, n + 8, false, 1), 0};
                 b.ab[b.ab.size() / 2] = 4e-320L;
                 return b;
               }});
  // Each side of the two bounds, formed by step s in a coefficient column and in the
  // right-hand sides, in the first row below the pivot row and in the last row.
  struct Side {
    const char* name;
    bool leaves;
    long double v_s, v_R;
    int e;  // of the diagonal
  };
  static const Side sides[] = {
      {"sum_at_2^1024-2^970", true, kHalfBeyond, -kHalfBeyond, 1013},
      {"sum_one_below_2^1024-2^970", false, kHalfBeyond, std::ldexp(1.0L, 960) - kHalfBeyond, 1013},
      {"difference_below_2^-1011", true, 2.5L * kLeast, 3 * kLeast, 1013},
      {"difference_at_2^-1011", false, 2 * kLeast, 3 * kLeast, 1013},
      {"difference_exactly_zero", false, 3 * kLeast, 3 * kLeast, 1013},
      {"difference_below_2^-1011_small_pivots", true, 2.5L * kLeast, 3 * kLeast, 0},
      {"difference_at_2^-1011_small_pivots", false, 2 * kLeast, 3 * kLeast, 0},
      {"difference_exactly_zero_small_pivots", false, 3 * kLeast, 3 * kLeast, 0},
      {"difference_exactly_minus_zero_small_pivots", false, 0.0L, -0.0L, 0},
  };
  for (const Side& side : sides) {
    for (int where = 0; where < 4; ++where) {
      const bool rhs = where % 2 == 1;
      const bool last = where >= 2;
      v.push_back({std::string(side.name) + (rhs ? "_rhs" : "_coefficient") +
                       (last ? "_last_row" : "_next_row"),
                   side.leaves ? Storage::LeavesAtStep : Storage::StaysPastStep, 7,
                   [side, rhs, last](uint32_t n) {
                     const uint32_t s = n / 3;
                     return staged(n, s, last ? n - 1 : s + 1, rhs ? n : n - 2, side.v_s, side.v_R,
                                   side.e);
                   }});
    }
  }
  // Each side of the compact window's bounds, formed by step s in a coefficient column and in
  // the right-hand sides, in each row of the first group of three below the pivot row and in the
  // last row; with pivots at 1.95 * 2^180 (no bound on the new values: e = 170) and near 2000.
  static const Side compact_sides[] = {
      {"compact_sum_at_2^181", true, kCompactBeyond / 2, -kCompactBeyond / 2, 170},
      {"compact_sum_one_below_2^181", false, kCompactBeyond / 2,
       std::ldexp(1.0L, 117) - kCompactBeyond / 2, 170},
      {"compact_difference_below_2^-86", true, 2.5L * kCompactLeast, 3 * kCompactLeast, 170},
      {"compact_difference_at_2^-86", false, 2 * kCompactLeast, 3 * kCompactLeast, 170},
      {"compact_difference_below_2^-86_small_pivots", true, 2.5L * kCompactLeast, 3 * kCompactLeast,
       0},
      {"compact_difference_at_2^-86_small_pivots", false, 2 * kCompactLeast, 3 * kCompactLeast, 0},
      // d = -2^-133, a subnormal float, in the new value.
      {"compact_subnormal_d_small_pivots", false, std::ldexp(1.0L, -71),
       std::ldexp(1.0L, -70) + std::ldexp(1.0L, -71) + std::ldexp(1.0L, -133), 0},
      {"compact_difference_exactly_minus_zero_small_pivots", false, 0.0L, -0.0L, 0},
  };
  for (const Side& side : compact_sides) {
    for (int where = 0; where < 8; ++where) {
      const bool rhs = where % 2 == 1;
      const uint32_t row = where / 2;  // 1, 2, 3 below the pivot row, or the last row
      v.push_back({std::string(side.name) + (rhs ? "_rhs" : "_coefficient") + "_row_" +
                       (row == 3 ? std::string("last") : std::to_string(row + 1)),
                   Storage::Any, 7,
                   [side, rhs, row](uint32_t n) {
                     const uint32_t s = n / 3;
                     return staged(n, s, row == 3 ? n - 1 : s + 1 + row, rhs ? n : n - 2, side.v_s,
                                   side.v_R, side.e);
                   },
                   side.leaves ? Storage::LeavesAtStep : Storage::StaysPastStep});
    }
  }
  // The edges of the compact window in the loaded data: in the pivot row of the first step (row
  // 0 holds the greatest entry), in the last column and in rows of the first group of three.
  auto edges = [](long double value, bool pivot_row) {
    return [value, pivot_row](uint32_t n) {
      Built b{random_system(n, n + 20, false, 1), 0};
      const uint32_t w = n + 1;
      b.ab[0] = 1e6L;
      for (uint32_t i = 0; i < n; ++i) {
        if (pivot_row && i != 0) continue;
        b.ab[i * w + n] = value;
        b.ab[i * w + (i + 1) % n] = -value;
      }
      return b;
    };
  };
  const long double below_least = std::nextafter(kCompactLeast, 0.0L);
  const long double below_beyond = std::nextafter(kCompactBeyond, 0.0L);
  v.push_back({"compact_least_everywhere", Storage::Pairs, 2, edges(kCompactLeast, false)});
  v.push_back({"compact_one_ulp_below_least_everywhere", Storage::Pairs, 2,
               edges(below_least, false), Storage::Extended});
  v.push_back({"compact_one_ulp_below_least_in_the_pivot_row", Storage::Pairs, 2,
               edges(below_least, true), Storage::Extended});
  v.push_back({"compact_greatest_below_2^181_in_the_pivot_row", Storage::Pairs, 2,
               edges(below_beyond, true), Storage::Any});
  v.push_back({"compact_2^181_in_the_pivot_row", Storage::Pairs, 2, edges(kCompactBeyond, true),
               Storage::Extended});
  // Scaled data: near the lower edge (rows start in 80-bit form, or turn one by one), at 1e-20
  // (many d subnormal floats), at 1e40, and near the upper edge, where the elimination's growth
  // leaves the window.
  v.push_back({"compact_decimals_times_2^-78", Storage::Pairs, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 21, true, std::ldexp(1.0L, -78)), 0};
               }});
  v.push_back({"compact_decimals_times_1e-20", Storage::Pairs, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 22, true, 1e-20L), 0};
               }});
  v.push_back({"compact_integers_times_1e40", Storage::Pairs, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 23, false, 1e40L), 0};
               }});
  v.push_back({"compact_integers_times_2^171", Storage::Pairs, 1, [](uint32_t n) {
                 return Built{random_system(n, n + 24, false, std::ldexp(1.0L, 171), false), 0};
               }});
  // Zeros of both signs everywhere, right-hand sides all -0: solutions of either sign.
  v.push_back({"signed_zeros", Storage::Pairs, 1, [](uint32_t n) {
                 Built b{random_system(n, n + 9, false, 1), 0};
                 std::mt19937 gen(n);
                 for (uint32_t i = 0; i < n; ++i) {
                   for (uint32_t j = 0; j < n; ++j) {
                     if (j == (i * 7) % n) continue;
                     const unsigned pick = gen() % 3;
                     if (pick != 0) b.ab[i * (n + 1) + j] = pick == 1 ? 0.0L : -0.0L;
                   }
                   b.ab[i * (n + 1) + n] = -0.0L;
                 }
                 return b;
               }});
  // Faults: division by zero and 0/0 in the pair storage, a NaN and an overflow from data
  // that starts in the 80-bit storage.
  v.push_back({"fault_singular_by_rounding", Storage::Pairs, 3, [](uint32_t n) {
                 Built b{random_system(n, n + 10, false, 1), 0};
                 // The three rows leave an exact zero after two steps; scaled by a power of two,
                 // they stay ahead of the rest in the search and round as they do alone.
                 const long double rows[3][3] = {{-9, 24, -12}, {-5, 0, 4}, {-2, -8, 8}};
                 for (uint32_t i = 0; i < 3; ++i)
                   for (uint32_t j = 0; j < n; ++j)
                     b.ab[i * (n + 1) + j] = j < 3 ? std::ldexp(rows[i][j], 20) : 0;
                 for (uint32_t i = 3; i < n; ++i)
                   for (uint32_t j = 0; j < 3; ++j) b.ab[i * (n + 1) + j] = 0;
                 return b;
               }});
  // The 0/0 of the step whose block is all zeros leaves the range (a NaN) and raises the fault.
  v.push_back({"fault_zero_block", Storage::LeavesAtStep, 2, [](uint32_t n) {
                 Built b{random_system(n, n + 11, false, 1), n / 2};
                 for (uint32_t i = n / 2; i < n; ++i)
                   for (uint32_t j = 0; j < n; ++j) b.ab[i * (n + 1) + j] = 0;
                 return b;
               }});
  v.push_back({"fault_nan", Storage::Extended, 2, [](uint32_t n) {
                 Built b{random_system(n, n + 12, false, 1), 0};
                 b.ab[(n - 1) * (n + 1) + 1] = std::numeric_limits<long double>::quiet_NaN();
                 return b;
               }});
  // Row 0 takes the pivot 1e4932; the last row, multiplier 1, overflows in column 1.
  v.push_back({"fault_overflow", Storage::Extended, 2, [](uint32_t n) {
                 Built b{random_system(n, n + 13, false, 1), 0};
                 const uint32_t w = n + 1;
                 b.ab[0] = 1e4932L;
                 b.ab[1] = -1e4932L;
                 b.ab[(n - 1) * w] = 1e4932L;
                 b.ab[(n - 1) * w + 1] = 1e4932L;
                 return b;
               }});
  // Out of the pair range part way, then a division by zero in the 80-bit storage: row n - 2
  // has no coefficients and ends as the last row.
  v.push_back({"fault_after_leaving", Storage::LeavesAtStep, 7, [](uint32_t n) {
                 Built b = staged(n, n / 3, n - 1, n, kHalfBeyond, -kHalfBeyond);
                 for (uint32_t j = 0; j < n; ++j) b.ab[(n - 2) * (n + 1) + j] = 0;
                 b.ab[(n - 2) * (n + 1) + n] = 1;
                 return b;
               }});
  return v;
}

struct Outcome {
  std::vector<long double> ab, c, x;
  Solved storage;  // the fault (None when the solving ended normally) and the storage used
};

// The solving under `tuning`, with the pair storage on or off.
Outcome solve(uint32_t n, const std::vector<long double>& ab, bool pairs, NumericTuning tuning) {
  tuning.pair_storage = pairs;
  Outcome o;
  o.ab = ab;
  o.c.assign(n, -1.0L);
  o.x.assign(n, -1.0L);
  o.storage =
      solve_complete_pivoting(n, o.ab.data(), n + 1, o.c.data(), o.x.data(), setup_with(tuning));
  return o;
}

// The solving in the compact storage, built from the loaded data in a work block of
// solver_work_bytes(n) filled with garbage first.
Outcome solve_compact_storage(uint32_t n, const std::vector<long double>& ab, bool pairs,
                              NumericTuning tuning) {
  tuning.pair_storage = pairs;
  Outcome o;
  o.ab.assign(ab.size(), -7.0L);
  o.c.assign(n, -1.0L);
  o.x.assign(n, -1.0L);
  std::vector<long double> work(solver_work_bytes(n) / sizeof(long double) + 1, -3.0L);
  EXPECT_LE(solver_work_bytes(n), 16ull * n * (n + 1));
  std::vector<extended::Packed> loaded;
  for (long double v : ab) loaded.push_back(extended::pack(v));
  o.storage = solve_compact(n, loaded.data(), n + 1, work.data(), o.c.data(), o.x.data(),
                            setup_with(tuning), o.ab.data(), n + 1);
  return o;
}

TEST(PairStorageSolver, EveryResultAndFaultAsThePlainOrder) {
  const std::vector<PairCase> table = cases();
  for (const NumericTuning& tuning : kTunings) {
    for (const PairCase& pc : table) {
      for (uint32_t n : kSizes) {
        if (n < pc.min_n) continue;
        const Built built = pc.build(n);
        const std::string where = pc.name + " n=" + std::to_string(n) +
                                  " threshold=" + std::to_string(tuning.parallel_threshold) +
                                  " threads=" + std::to_string(tuning.threads);
        const Outcome fast = solve(n, built.ab, true, tuning);
        const Outcome plain = solve(n, built.ab, false, tuning);
        ASSERT_EQ(fast.storage.fault, plain.storage.fault) << where;
        ASSERT_EQ(first_difference(fast.ab, plain.ab), -1) << where;
        ASSERT_EQ(first_difference(fast.c, plain.c), -1) << where;
        ASSERT_EQ(first_difference(fast.x, plain.x), -1) << where;
        // The compact storage, and (under one tuning, with sharing forced) its rows all in 80-bit
        // form from the start.
        for (bool pairs : {true, false}) {
          if (!pairs && &tuning != &kTunings[1]) continue;
          const Outcome compact = solve_compact_storage(n, built.ab, pairs, tuning);
          const std::string in = where + (pairs ? " compact" : " compact, 80-bit rows");
          ASSERT_EQ(compact.storage.fault, plain.storage.fault) << in;
          ASSERT_EQ(first_difference(compact.ab, plain.ab), -1) << in;
          ASSERT_EQ(first_difference(compact.c, plain.c), -1) << in;
          ASSERT_EQ(first_difference(compact.x, plain.x), -1) << in;
          if (!pairs) {
            EXPECT_EQ(compact.storage.extended_from_step, 0u) << in;
            continue;
          }
          const uint32_t all_pairs = n >= 2 ? n - 1 : 0;
          switch (pc.compact) {
            case Storage::Pairs:
              EXPECT_EQ(compact.storage.extended_from_step, all_pairs) << in;
              break;
            case Storage::Extended:
              EXPECT_EQ(compact.storage.extended_from_step, 0u) << in;
              break;
            case Storage::LeavesAtStep:
              EXPECT_EQ(compact.storage.extended_from_step, built.step) << in;
              break;
            case Storage::StaysPastStep:
              EXPECT_GT(compact.storage.extended_from_step, built.step) << in;
              break;
            case Storage::Any:
              break;
          }
        }
        if (plain.storage.fault == Fault::None) {
          std::vector<long double> ref = built.ab, rc(n), rx(n);
          reference_solve(n, ref, rc, rx);
          ASSERT_EQ(first_difference(fast.ab, ref), -1) << where;
          ASSERT_EQ(first_difference(fast.c, rc), -1) << where;
          ASSERT_EQ(first_difference(fast.x, rx), -1) << where;
        }
        // The storage the data is meant to take, and the 80-bit storage throughout when the
        // pairs are turned off.
        EXPECT_EQ(plain.storage.extended_from_step, 0u) << where;
        const uint32_t all_pairs = n >= 2 ? n - 1 : 0;
        switch (pc.storage) {
          case Storage::Pairs:
            EXPECT_EQ(fast.storage.extended_from_step, all_pairs) << where;
            break;
          case Storage::Extended:
            EXPECT_EQ(fast.storage.extended_from_step, 0u) << where;
            break;
          case Storage::LeavesAtStep:
            EXPECT_EQ(fast.storage.extended_from_step, built.step) << where;
            break;
          case Storage::StaysPastStep:
            EXPECT_GT(fast.storage.extended_from_step, built.step) << where;
            break;
          case Storage::Any:
            break;
        }
      }
    }
  }
}

// The cases are what their names say: a solution of -0 does come out, the faults do happen,
// and the values near 1.5e308 do leave the range part way through the larger systems.
TEST(PairStorageSolver, TheCasesReachWhatTheyAreMeantFor) {
  const NumericTuning tuning{1, 48, 2};
  const std::vector<PairCase> table = cases();
  auto find = [&](const std::string& name) -> const PairCase& {
    for (const PairCase& pc : table)
      if (name == pc.name) return pc;
    throw std::runtime_error("no case " + name);
  };
  const uint32_t n = 33;
  {
    const Outcome o = solve(n, find("signed_zeros").build(n).ab, true, tuning);
    int minus = 0, plus = 0;
    for (long double x : o.x) {
      if (x == 0 && std::signbit(x)) ++minus;
      if (x == 0 && !std::signbit(x)) ++plus;
    }
    EXPECT_GT(minus, 0);
    EXPECT_GT(plus, 0);
  }
  const std::pair<const char*, Fault> faults[] = {
      {"fault_singular_by_rounding", Fault::DivisionByZero},
      {"fault_zero_block", Fault::InvalidOperation},
      {"fault_nan", Fault::InvalidOperation},
      {"fault_overflow", Fault::Overflow},
      {"fault_after_leaving", Fault::DivisionByZero},
  };
  for (const auto& [name, fault] : faults)
    EXPECT_EQ(solve(n, find(name).build(n).ab, true, tuning).storage.fault, fault) << name;
  const Outcome big = solve(130, find("entries_near_1.5e308").build(130).ab, true, tuning);
  EXPECT_LT(big.storage.extended_from_step, 129u);
  const Outcome small = solve(130, find("decimals_near_2^-1000").build(130).ab, true, tuning);
  EXPECT_GT(small.storage.extended_from_step, 0u);
  // In the compact storage: rows turn as the values near 2^181 grow, and the data at
  // 1e-20 holds subnormal floats as d.
  const Outcome grown =
      solve_compact_storage(130, find("compact_integers_times_2^171").build(130).ab, true, tuning);
  EXPECT_LT(grown.storage.extended_from_step, 129u);
  int subnormal = 0;
  for (long double v : find("compact_decimals_times_1e-20").build(130).ab)
    if (std::fpclassify(extended::to_compact(v).d) == FP_SUBNORMAL) ++subnormal;
  EXPECT_GT(subnormal, 0);
}

// The compact solver cuts a long shared step into at most 16 chunks a thread, fewer than its
// units of six rows once the block has more than 128 rows a thread: at n = 400 on two threads
// each step up to about step 143 is so cut, step n / 3 (where the staged values leave the window
// or come to its edge) among them. Every result, fault and the step from which rows turn as the
// 80-bit solver on the same data gives them, and as the plain order where none faults.
TEST(PairStorageSolver, CompactStepsCutIntoFewerChunksThanUnitsAsThePlainOrder) {
  const NumericTuning tuning{1, 64, 2};
  const uint32_t n = 400;
  const char* const names[] = {
      "random_decimals",
      "signed_zeros",
      "fault_zero_block",
      "fault_after_leaving",
      "compact_sum_at_2^181_rhs_row_1",
      "compact_sum_at_2^181_coefficient_row_3",
      "compact_difference_below_2^-86_small_pivots_coefficient_row_2",
      "compact_subnormal_d_small_pivots_rhs_row_last",
  };
  const std::vector<PairCase> table = cases();
  for (const char* name : names) {
    const PairCase* pc = nullptr;
    for (const PairCase& c : table)
      if (c.name == name) pc = &c;
    ASSERT_NE(pc, nullptr) << name;
    const Built built = pc->build(n);
    const Outcome plain = solve(n, built.ab, false, tuning);
    const Outcome compact = solve_compact_storage(n, built.ab, true, tuning);
    ASSERT_EQ(compact.storage.fault, plain.storage.fault) << name;
    ASSERT_EQ(first_difference(compact.ab, plain.ab), -1) << name;
    ASSERT_EQ(first_difference(compact.c, plain.c), -1) << name;
    ASSERT_EQ(first_difference(compact.x, plain.x), -1) << name;
    if (pc->compact == Storage::LeavesAtStep) {
      EXPECT_EQ(compact.storage.extended_from_step, built.step) << name;
    }
    if (pc->compact == Storage::StaysPastStep) {
      EXPECT_GT(compact.storage.extended_from_step, built.step) << name;
    }
    if (plain.storage.fault == Fault::None) {
      std::vector<long double> ref = built.ab, rc(n), rx(n);
      reference_solve(n, ref, rc, rx);
      ASSERT_EQ(first_difference(compact.ab, ref), -1) << name;
      ASSERT_EQ(first_difference(compact.x, rx), -1) << name;
    }
  }
}

// ---- The determinant's factorisation with its packed panels in the pair storage. -------------

struct Factorised {
  std::vector<long double> a;
  std::vector<int32_t> pivots;
  int32_t term = 0;
  int flags = 0;            // invalid operation, division by zero, overflow
  Determinant determinant;  // of detgen, its fault included
};

// The factorisation and the determinant under `tuning`, with the packed panels as pairs or not.
Factorised factorise(uint32_t n, const std::vector<long double>& a, bool pairs,
                     NumericTuning tuning) {
  tuning.pair_storage = pairs;
  const KernelSetup setup = setup_with(tuning);
  Factorised out;
  out.a = a;
  out.pivots.assign(n, 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  out.term = mdtgen(static_cast<int32_t>(n), static_cast<int32_t>(n), out.a.data(),
                    out.pivots.data(), setup);
  out.flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  out.determinant = detgen(static_cast<int32_t>(n), static_cast<int32_t>(n), a.data(), setup);
  return out;
}

// The coefficients of every case of the solver's table: the factorisation, its interchanges,
// its flags and the determinant (or its fault) as with the packed panels in 80-bit form, which
// the other fast-path tests hold to the plain order.
TEST(PairStorageDetgen, FactorisationDeterminantAndFaultAsThe80BitPanels) {
  const std::vector<PairCase> table = cases();
  const NumericTuning panels[] = {
      NumericTuning{},          // defaults
      NumericTuning{1, 5, 2},   // narrow panels, shared, two threads
      NumericTuning{1, 64, 3},  // widest panel, more parts than cores
      NumericTuning{1, 1, 2},   // one column per panel
  };
  for (const NumericTuning& tuning : panels) {
    for (const PairCase& pc : table) {
      for (uint32_t n : kSizes) {
        if (n < pc.min_n) continue;
        const Built built = pc.build(n);
        std::vector<long double> a(static_cast<std::size_t>(n) * n);
        for (uint32_t i = 0; i < n; ++i)
          for (uint32_t j = 0; j < n; ++j) a[i * n + j] = built.ab[i * (n + 1) + j];
        const std::string where = pc.name + " n=" + std::to_string(n) +
                                  " block=" + std::to_string(tuning.block_size) +
                                  " threads=" + std::to_string(tuning.threads);
        const Factorised fast = factorise(n, a, true, tuning);
        const Factorised plain = factorise(n, a, false, tuning);
        ASSERT_EQ(first_difference(fast.a, plain.a), -1) << where;
        ASSERT_EQ(fast.pivots, plain.pivots) << where;
        ASSERT_EQ(fast.term, plain.term) << where;
        ASSERT_EQ(fast.flags, plain.flags) << where;
        ASSERT_EQ(fast.determinant.fault, plain.determinant.fault) << where;
        ASSERT_EQ(fast.determinant.term, plain.determinant.term) << where;
        ASSERT_TRUE(same_bits(fast.determinant.f, plain.determinant.f)) << where;
        ASSERT_EQ(fast.determinant.k, plain.determinant.k) << where;
      }
    }
  }
}

}  // namespace
}  // namespace gt::numeric::kernels
