// The x87 two-row loops of the solver's pair storage (x87/pair_rows.h) against the loop written
// plainly: over rows of every kind of value the two must store the same bytes, stop at the same
// column and leave the same greatest magnitudes and their columns, the bounded loop's integer
// window included.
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

// The running search of one row and the columns it stored.
struct Row {
  std::vector<long double> slots;
  long double max = 0.0L;
  uint32_t maxcol = 0;
};

struct Result {
  Row row0, row1;
  uint32_t stop = 0;
};

// The loop written plainly: each column's two new values, row 0 then row 1 searched, and both
// stored only when both fit.
Result plain(const std::vector<long double>& k, Result r, uint32_t col, uint32_t end,
             long double mult0, long double mult1) {
  for (; col < end; ++col) {
    const long double u = ps::load(&k[col]);
    const long double v0 = ps::load(&r.row0.slots[col]) - mult0 * u;
    const long double v1 = ps::load(&r.row1.slots[col]) - mult1 * u;
    bool fits = true;
    for (auto [v, row] : {std::pair{v0, &r.row0}, std::pair{v1, &r.row1}}) {
      const long double m = std::fabs(v);
      if (outranks(m, row->max)) {
        if (!(m < ps::kBeyond)) {
          fits = false;
          break;
        }
        row->max = m;
        row->maxcol = col;
      }
      if (!ps::magnitude_fits(m)) {
        fits = false;
        break;
      }
    }
    if (!fits) break;
    ps::store(&r.row0.slots[col], v0);
    ps::store(&r.row1.slots[col], v1);
  }
  r.stop = col;
  return r;
}

using Loop = uint32_t (*)(const long double*, long double*, long double*, uint32_t, uint32_t,
                          long double, long double, long double&, long double&, uint32_t&,
                          uint32_t&);

Result run(Loop loop, const std::vector<long double>& k, Result r, uint32_t col, uint32_t end,
           long double mult0, long double mult1) {
  r.stop = loop(k.data(), r.row0.slots.data(), r.row1.slots.data(), col, end, mult0, mult1,
                r.row0.max, r.row1.max, r.row0.maxcol, r.row1.maxcol);
  return r;
}

void expect_same(const Result& want, const Result& got, const std::string& where) {
  EXPECT_EQ(got.stop, want.stop) << where;
  EXPECT_EQ(std::memcmp(got.row0.slots.data(), want.row0.slots.data(),
                        want.row0.slots.size() * sizeof(long double)),
            0)
      << where;
  EXPECT_EQ(std::memcmp(got.row1.slots.data(), want.row1.slots.data(),
                        want.row1.slots.size() * sizeof(long double)),
            0)
      << where;
  EXPECT_TRUE(same_bits(got.row0.max, want.row0.max)) << where;
  EXPECT_TRUE(same_bits(got.row1.max, want.row1.max)) << where;
  EXPECT_EQ(got.row0.maxcol, want.row0.maxcol) << where;
  EXPECT_EQ(got.row1.maxcol, want.row1.maxcol) << where;
}

// Rows whose values the bounded loop may take: a pivot row and two rows with entries at most
// 1 in magnitude, multipliers at most 1.
struct Case {
  std::string name;
  std::function<long double(std::mt19937_64&, uint32_t col, int row)> value;
  long double mult0, mult1;
  long double max0 = 0.0L, max1 = 0.0L;  // the greatest magnitudes met before `col`
};

TEST(PairRowsX87, BothLoopsAsThePlainLoop) {
  if constexpr (!x87::kAssembly) GTEST_SKIP() << "built without the x87 kernels";
  const long double least = ps::kLeast;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> coin(0, 7);
  const std::vector<Case> cases = {
      {"random", [&](auto& g, uint32_t, int) { return static_cast<long double>(unit(g)) / 3; },
       0.75L, -0.3L},
      {"zeros first: the window starts empty",
       [&](auto& g, uint32_t c, int) {
         return c < 40 ? 0.0L : static_cast<long double>(unit(g)) / 7;
       },
       0.5L, 0.25L},
      {"whole rows of zeros", [](auto&, uint32_t, int) { return 0.0L; }, 0.5L, -1.0L},
      {"new values cancel to zero", [](auto&, uint32_t c, int) { return 1.0L + c % 3; }, 1.0L,
       1.0L},
      {"equal magnitudes: the first stays",
       [](auto&, uint32_t c, int row) {
         return row < 0 ? 0.0L : (c % 2 ? 0.5L : -0.5L);
       },
       0.5L, 0.5L},
      {"magnitudes of equal double, not equal",
       [](auto&, uint32_t c, int row) {
         return row < 0 ? 0.0L : 0.25L + std::ldexp(static_cast<long double>(c % 5), -62);
       },
       0.1L, 0.1L},
      {"near kLeast, some below it",
       [&](auto& g, uint32_t c, int row) {
         const long double scale = row < 0 ? 1.0L : least;
         return c < 30 ? 0.0L : scale * (1.0L + coin(g)) / 4;
       },
       std::ldexp(1.0L, -30), 0.0L},
      {"greatest held from before, above every new value",
       [&](auto& g, uint32_t, int) { return static_cast<long double>(unit(g)) / 4; }, 0.5L, 0.5L,
       0.9L, 0.9L},
      {"greatest held from before, of equal double as later values",
       [](auto&, uint32_t c, int) {
         return 0.25L + std::ldexp(static_cast<long double>(c % 5), -62);
       },
       0.0L, 0.0L, 0.25L + std::ldexp(2.0L, -62), 0.25L + std::ldexp(4.0L, -62)},
      {"greatest held from before, below kLeast",
       [&](auto& g, uint32_t, int) { return static_cast<long double>(unit(g)) / 4; }, 0.5L, 0.5L,
       least / 2, 0.0L},
  };
  std::mt19937_64 gen(20261216);
  for (const Case& c : cases) {
    for (uint32_t end : {1u, 2u, 61u, 300u}) {
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<long double> k(end + 1);
        Result start;
        start.row0.slots.resize(end + 1);
        start.row1.slots.resize(end + 1);
        for (uint32_t col = 0; col <= end; ++col) {
          const long double pivot_row = c.value(gen, col, -1);
          ps::store(&k[col], pivot_row == 0 ? c.value(gen, col, 2) : pivot_row);
          ps::store(&start.row0.slots[col], c.value(gen, col, 0));
          ps::store(&start.row1.slots[col], c.value(gen, col, 1));
        }
        start.row0.max = c.max0;
        start.row1.max = c.max1;
        start.row0.maxcol = start.row1.maxcol = 0;
        const uint32_t col = trial % 2 ? 0 : std::min<uint32_t>(end, 1 + trial);
        const std::string where = c.name + " end=" + std::to_string(end) +
                                  " trial=" + std::to_string(trial);
        const Result want = plain(k, start, col, end, c.mult0, c.mult1);
        expect_same(want, run(&x87::pair_rows, k, start, col, end, c.mult0, c.mult1),
                    where + " (pair_rows)");
        expect_same(want, run(&x87::pair_rows_bounded, k, start, col, end, c.mult0, c.mult1),
                    where + " (pair_rows_bounded)");
      }
    }
  }
}

}  // namespace
}  // namespace gt::numeric::kernels
