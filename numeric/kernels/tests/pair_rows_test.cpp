// The loops of the solver's pair storage (x87/pair_rows.h): the x87 assembly against its shipped
// portable twins, and the twins against the contract written as a plain loop. Over rows of every
// kind of value they must store the same bytes, stop at the same column and leave the same
// greatest magnitudes and their columns, the bounded loops' integer windows included.
#include "numeric/kernels/x87/pair_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "testsupport/bits.h"

namespace gt::numeric::kernels {
namespace {

namespace ps = pair_storage;
using testsupport::same_bits;

// The two storages: the pairs of doubles in 16-byte slots and the compact records.
struct Wide {
  using Slot = long double;
  static constexpr long double kLeast = ps::kLeast;
  static constexpr long double kBeyond = ps::kBeyond;
  static long double load(const Slot* s) { return ps::load(s); }
  static void store(Slot* s, long double x) { ps::store(s, x); }
  static bool magnitude_fits(long double m) { return ps::magnitude_fits(m); }
};
struct Compact {
  using Slot = Record;
  static constexpr long double kLeast = ps::compact::kLeast;
  static constexpr long double kBeyond = ps::compact::kBeyond;
  static long double load(const Slot* s) { return ps::compact::load(s); }
  static void store(Slot* s, long double x) { ps::compact::store(s, x); }
  static bool magnitude_fits(long double m) { return ps::compact::magnitude_fits(m); }
};

// The running search of one row and the columns it stored.
template <class F>
struct Row {
  std::vector<typename F::Slot> slots;
  long double max = 0.0L;
  uint32_t maxcol = 0;
};

template <class F>
struct Result {
  std::vector<Row<F>> rows;
  // The first column not stored: `end` after a full run, otherwise the column that was refused.
  uint32_t stop = 0;
};

// The contract written plainly: each column's new values, the rows searched in order (a new
// greatest magnitude counted before its bounds are tested), and the column stored only when
// every value fits.
template <class F>
Result<F> plain(const std::vector<typename F::Slot>& k, Result<F> r, uint32_t col, uint32_t end,
                const std::vector<long double>& mult) {
  for (; col < end; ++col) {
    const long double u = F::load(&k[col]);
    std::vector<long double> v;
    for (std::size_t j = 0; j < r.rows.size(); ++j)
      v.push_back(F::load(&r.rows[j].slots[col]) - mult[j] * u);
    bool fits = true;
    for (std::size_t j = 0; j < r.rows.size() && fits; ++j) {
      Row<F>& row = r.rows[j];
      const long double m = std::fabs(v[j]);
      if (outranks(m, row.max)) {
        row.max = m;
        row.maxcol = col;
      }
      fits = F::magnitude_fits(m);
    }
    if (!fits) break;
    for (std::size_t j = 0; j < r.rows.size(); ++j) F::store(&r.rows[j].slots[col], v[j]);
  }
  r.stop = col;
  return r;
}

template <class F>
using TwoRows = uint32_t (*)(const typename F::Slot*, typename F::Slot*, typename F::Slot*,
                             uint32_t, uint32_t, long double, long double, long double&,
                             long double&, uint32_t&, uint32_t&);

template <class F>
Result<F> run_two(TwoRows<F> loop, const std::vector<typename F::Slot>& k, Result<F> r,
                  uint32_t col, uint32_t end, const std::vector<long double>& mult) {
  r.stop = loop(k.data(), r.rows[0].slots.data(), r.rows[1].slots.data(), col, end, mult[0],
                mult[1], r.rows[0].max, r.rows[1].max, r.rows[0].maxcol, r.rows[1].maxcol);
  return r;
}

template <class F>
using ThreeRows = uint32_t (*)(const typename F::Slot*, typename F::Slot*, typename F::Slot*,
                               typename F::Slot*, uint32_t, uint32_t, const long double*,
                               long double*, uint32_t*);

template <class F>
Result<F> run_three(ThreeRows<F> loop, const std::vector<typename F::Slot>& k, Result<F> r,
                    uint32_t col, uint32_t end, const std::vector<long double>& mult) {
  long double max[3];
  uint32_t maxcol[3];
  for (int j = 0; j < 3; ++j) {
    max[j] = r.rows[j].max;
    maxcol[j] = r.rows[j].maxcol;
  }
  r.stop = loop(k.data(), r.rows[0].slots.data(), r.rows[1].slots.data(), r.rows[2].slots.data(),
                col, end, mult.data(), max, maxcol);
  for (int j = 0; j < 3; ++j) {
    r.rows[j].max = max[j];
    r.rows[j].maxcol = maxcol[j];
  }
  return r;
}

template <class F>
void expect_same(const Result<F>& want, const Result<F>& got, const std::string& where) {
  EXPECT_EQ(got.stop, want.stop) << where;
  for (std::size_t j = 0; j < want.rows.size(); ++j) {
    const Row<F>& w = want.rows[j];
    const Row<F>& g = got.rows[j];
    EXPECT_EQ(
        std::memcmp(g.slots.data(), w.slots.data(), w.slots.size() * sizeof(typename F::Slot)), 0)
        << where << " row " << j;
    EXPECT_TRUE(same_bits(g.max, w.max)) << where << " row " << j;
    EXPECT_EQ(g.maxcol, w.maxcol) << where << " row " << j;
  }
}

// Rows of a pivot row and three rows to reduce, with their multipliers. A value function is
// asked for row -1 (the pivot row) and, where that gives zero, for row 9 instead. Bounded cases
// (every entry at most 1 in magnitude, multipliers at most 1) run every loop; the others only
// the two-row loop that tests the upper bound.
struct Case {
  std::string name;
  std::function<long double(std::mt19937_64&, uint32_t col, int row)> value;
  std::vector<long double> mult;  // of the three rows (the two-row loops take the first two)
  std::vector<long double> max = {0.0L, 0.0L, 0.0L};  // the greatest magnitudes met before
  bool bounded = true;
};

template <class F>
void every_loop_on_every_case() {
  const long double least = F::kLeast;
  // The top of the unbounded cases' values, a power of two far below the upper bound: 2^999 for
  // the pairs of doubles, 2^157 for the compact pairs.
  const long double top = std::ldexp(1.0L, std::ilogb(F::kBeyond) - 24);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> coin(0, 7);
  const std::vector<Case> cases = {
      {"random",
       [&](auto& g, uint32_t, int) { return static_cast<long double>(unit(g)) / 3; },
       {0.75L, -0.3L, 1.0L}},
      {"zeros first: the window starts empty",
       [&](auto& g, uint32_t c, int) {
         return c < 40 ? 0.0L : static_cast<long double>(unit(g)) / 7;
       },
       {0.5L, 0.25L, -0.125L}},
      {"whole rows of zeros", [](auto&, uint32_t, int) { return 0.0L; }, {0.5L, -1.0L, 0.0L}},
      {"new values cancel to zero",
       [](auto&, uint32_t c, int) { return 1.0L + c % 3; },
       {1.0L, 1.0L, 1.0L}},
      {"equal magnitudes: the first stays",
       [](auto&, uint32_t c, int row) { return row < 0 ? 0.0L : (c % 2 ? 0.5L : -0.5L); },
       {0.5L, 0.5L, 0.5L}},
      {"magnitudes of equal double, not equal",
       [](auto&, uint32_t c, int row) {
         return row < 0 ? 0.0L : 0.25L + std::ldexp(static_cast<long double>(c % 5), -62);
       },
       {0.1L, 0.1L, 0.1L}},
      {"near kLeast, some below it",
       [&](auto& g, uint32_t c, int row) {
         const long double scale = row < 0 ? 1.0L : least;
         return c < 30 ? 0.0L : scale * (1.0L + coin(g)) / 4;
       },
       {std::ldexp(1.0L, -30), 0.0L, std::ldexp(1.0L, -40)}},
      {"below kLeast in the last row only",
       [&](auto& g, uint32_t c, int row) {
         return row == 2 && c == 50 ? least / 4 : static_cast<long double>(unit(g)) / 2;
       },
       {0.0L, 0.0L, 0.0L}},
      {"below kLeast in the first row, a new greatest in the second",
       [&](auto& g, uint32_t c, int row) {
         if (c == 45) return row == 0 ? least / 8 : row == 1 ? 0.999L : 0.5L;
         return static_cast<long double>(unit(g)) / 4;
       },
       {0.0L, 0.0L, 0.0L}},
      {"greatest held from before, above every new value",
       [&](auto& g, uint32_t, int) { return static_cast<long double>(unit(g)) / 4; },
       {0.5L, 0.5L, 0.5L},
       {0.9L, 0.9L, 0.9L}},
      {"greatest held from before, of equal double as later values",
       [](auto&, uint32_t c, int) {
         return 0.25L + std::ldexp(static_cast<long double>(c % 5), -62);
       },
       {0.0L, 0.0L, 0.0L},
       {0.25L + std::ldexp(2.0L, -62), 0.25L + std::ldexp(4.0L, -62),
        0.25L + std::ldexp(1.0L, -62)}},
      {"greatest held from before, below kLeast",
       [&](auto& g, uint32_t, int) { return static_cast<long double>(unit(g)) / 4; },
       {0.5L, 0.5L, 0.5L},
       {least / 2, 0.0L, least}},
      {"a value at kBeyond, in either row",
       [&](auto& g, uint32_t c, int row) {
         if (row < 0 && (c == 33 || c == 34)) return 1.0L;
         if (static_cast<int>(c) == 33 + row) return F::kBeyond;
         return static_cast<long double>(unit(g)) * top;
       },
       {1.0L, 0.5L, 0.0L},
       {0.0L, 0.0L, 0.0L},
       false},
      {"a new value just below kBeyond, then one at it",
       [&](auto& g, uint32_t c, int row) {
         if (row < 0) return c == 20 || c == 40 ? -top : 0.0L;
         return c == 20   ? F::kBeyond - 2 * top
                : c == 40 ? F::kBeyond - top
                          : static_cast<long double>(unit(g));
       },
       {1.0L, 1.0L, 0.0L},
       {0.0L, 0.0L, 0.0L},
       false},
  };
  std::mt19937_64 gen(20261216);
  for (const Case& c : cases) {
    for (uint32_t end : {1u, 2u, 61u, 300u}) {
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<typename F::Slot> k(end + 1);
        Result<F> three;
        three.rows.resize(3);
        for (Row<F>& row : three.rows) row.slots.resize(end + 1);
        for (uint32_t col = 0; col <= end; ++col) {
          const long double pivot_row = c.value(gen, col, -1);
          F::store(&k[col], pivot_row == 0 ? c.value(gen, col, 9) : pivot_row);
          for (int j = 0; j < 3; ++j) F::store(&three.rows[j].slots[col], c.value(gen, col, j));
        }
        for (int j = 0; j < 3; ++j) three.rows[j].max = c.max[j];
        Result<F> two = three;
        two.rows.pop_back();
        const uint32_t col = trial % 2 ? 0 : std::min<uint32_t>(end, 1 + trial);
        const std::string where =
            c.name + " end=" + std::to_string(end) + " trial=" + std::to_string(trial);
        const Result<F> want_two = plain<F>(k, two, col, end, c.mult);
        const Result<F> twin_two = run_two<F>(&portable::pair_rows, k, two, col, end, c.mult);
        expect_same(want_two, twin_two, where + " (portable pair_rows)");
        if (c.bounded) {
          expect_same(want_two, run_two<F>(&portable::pair_rows_bounded, k, two, col, end, c.mult),
                      where + " (portable pair_rows_bounded)");
          expect_same(plain<F>(k, three, col, end, c.mult),
                      run_three<F>(&portable::three_rows_bounded, k, three, col, end, c.mult),
                      where + " (portable three_rows_bounded)");
        }
        // The assembly against its twins, where the build has it.
        if constexpr (x87::kAssembly) {
          expect_same(twin_two, run_two<F>(&x87::pair_rows, k, two, col, end, c.mult),
                      where + " (x87 pair_rows)");
          if (c.bounded) {
            expect_same(run_two<F>(&portable::pair_rows_bounded, k, two, col, end, c.mult),
                        run_two<F>(&x87::pair_rows_bounded, k, two, col, end, c.mult),
                        where + " (x87 pair_rows_bounded)");
            expect_same(run_three<F>(&portable::three_rows_bounded, k, three, col, end, c.mult),
                        run_three<F>(&x87::three_rows_bounded, k, three, col, end, c.mult),
                        where + " (x87 three_rows_bounded)");
          }
        }
      }
    }
  }
}

TEST(PairRows, AssemblyAsItsPortableTwinsAndTheTwinsAsThePlainLoop) {
  every_loop_on_every_case<Wide>();
}

TEST(CompactRows, AssemblyAsItsPortableTwinsAndTheTwinsAsThePlainLoop) {
  every_loop_on_every_case<Compact>();
}

}  // namespace
}  // namespace gt::numeric::kernels
