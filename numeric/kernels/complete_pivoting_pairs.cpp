// The elimination's reduction over rows held as exact pairs of doubles (pair_storage.h,
// complete_pivoting_steps.h). Every row of the working matrix, the pivot row included, holds
// pairs when a step starts. Each new value is tested in its register before it is stored: one
// outside the pair range turns its row, and every later row of the stretch, into 80-bit values,
// and the step goes on with them in that form; the driver then turns the other rows too, so that
// the rest of the solving uses the 80-bit storage. The inner loops (x87/pair_rows.h, the assembly
// or its portable twins as the build chooses) take three rows at a time in a bounded step, then
// two.
#include <cstddef>
#include <cstdint>

#include "numeric/kernels/complete_pivoting_steps.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "numeric/kernels/x87/pair_rows.h"

namespace gt::numeric::kernels::elimination {

namespace {

// Row `row`, already in 80-bit form, from column `from` on, with the pivot row still in pairs;
// W and V carry the search over the columns before `from`.
void finish_row_extended(uint32_t n, long double* row, const long double* rowk, long double P,
                         uint32_t from, long double& W, uint32_t& V) {
  for (uint32_t col = from; col < n; ++col) {
    const long double product = P * pair_storage::load(rowk + col);
    const long double value = row[col] - product;
    row[col] = value;
    const long double m = __builtin_fabsl(value);
    if (outranks(m, W)) {
      W = m;
      V = col;
    }
  }
  const long double product = P * pair_storage::load(rowk + n);
  row[n] = row[n] - product;
}

// The end of a group of `count` rows (at most three) whose columns before `col` the loops have
// reduced in pairs, col == n when all the coefficient columns are: column n stored as pairs when
// every new value fits, else the rows go on in 80-bit form from column `col`, of which nothing
// is stored yet. The rows' searches are folded into `best` in row order, the first being row
// `first`. Returns whether the rows stay in pairs.
bool finish_group(uint32_t n, long double* const* rows, int count, const long double* rowk,
                  const long double* mult, long double* max, uint32_t* maxcol, uint32_t col,
                  uint32_t first, Best& best) {
  if (col == n) {
    const long double u = pair_storage::load(rowk + n);
    long double v[3];
    bool fit = true;
    for (int j = 0; j < count; ++j) {
      const long double product = mult[j] * u;
      v[j] = pair_storage::load(rows[j] + n) - product;
      fit = fit && pair_storage::fits(v[j]);
    }
    if (fit) {
      for (int j = 0; j < count; ++j) {
        pair_storage::store(rows[j] + n, v[j]);
        take_later(best, Best{max[j], first + j, maxcol[j]});
      }
      return true;
    }
  }
  for (int j = 0; j < count; ++j) {
    pair_storage::to_extended(rows[j], n + 1);
    finish_row_extended(n, rows[j], rowk, mult[j], col, max[j], maxcol[j]);
    take_later(best, Best{max[j], first + j, maxcol[j]});
  }
  return false;
}

}  // namespace

Stretch reduce_rows_pairs(uint32_t n, long double* ab, std::size_t stride, uint32_t k, uint32_t r0,
                          uint32_t r1, uint32_t swap) {
  using pair_storage::kBeyond;
  using pair_storage::kLeast;
  using pair_storage::load;
  using pair_storage::store;
  if (swap != k)
    for (uint32_t r = r0; r < r1; ++r) swap_slots(ab + r * stride + swap, ab + r * stride + k);
  const long double* rowk = ab + k * stride;
  const long double pivot = load(rowk + k);
  const uint32_t next = k + 1;
  // No new value of the coefficient columns can reach 2 |pivot| (see x87::pair_rows_bounded).
  const bool bounded = pivot != 0.0L && __builtin_fabsl(pivot) < pair_storage::kBeyond / 2;
  Stretch out;
  out.extended_from = r1;
  uint32_t r = r0;
  // Three rows at a time in a bounded step: the pivot row's pairs are then joined once for three
  // rows. Four rows left go as two pairs, so that in such a step a row is left alone only in a
  // stretch of one row.
  for (; bounded && r + 2 < r1 && r1 - r != 4; r += 3) {
    long double* rows[3] = {ab + r * stride, ab + (r + 1) * stride, ab + (r + 2) * stride};
    long double mult[3], max[3] = {0.0L, 0.0L, 0.0L};
    uint32_t maxcol[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) mult[j] = load(rows[j] + k) / pivot;
    const uint32_t col =
        chosen::three_rows_bounded(rowk, rows[0], rows[1], rows[2], next, n, mult, max, maxcol);
    if (finish_group(n, rows, 3, rowk, mult, max, maxcol, col, r, out.best)) continue;
    out.extended_from = r;
    r += 3;
    break;
  }
  for (; out.extended_from == r1 && r + 1 < r1; r += 2) {
    long double* rows[2] = {ab + r * stride, ab + (r + 1) * stride};
    const long double mult[2] = {load(rows[0] + k) / pivot, load(rows[1] + k) / pivot};
    long double max[2] = {0.0L, 0.0L};
    uint32_t maxcol[2] = {0, 0};
    const uint32_t col =
        bounded ? chosen::pair_rows_bounded(rowk, rows[0], rows[1], next, n, mult[0], mult[1],
                                            max[0], max[1], maxcol[0], maxcol[1])
                : chosen::pair_rows(rowk, rows[0], rows[1], next, n, mult[0], mult[1], max[0],
                                    max[1], maxcol[0], maxcol[1]);
    if (finish_group(n, rows, 2, rowk, mult, max, maxcol, col, r, out.best)) continue;
    out.extended_from = r;
    r += 2;
    break;
  }
  if (out.extended_from == r1 && r < r1) {
    // The last row of an odd stretch, alone.
    long double* row = ab + r * stride;
    const long double P = load(row + k) / pivot;
    long double W = 0.0L;
    uint32_t V = 0;
    uint32_t col = next;
    for (; col < n; ++col) {
      const long double product = P * load(rowk + col);
      const long double value = load(row + col) - product;
      const long double m = __builtin_fabsl(value);
      if (outranks(m, W)) {
        if (!(m < kBeyond)) break;
        W = m;
        V = col;
      }
      if (!(m >= kLeast) && m != 0.0L) break;
      store(row + col, value);
    }
    if (!finish_group(n, &row, 1, rowk, &P, &W, &V, col, r, out.best)) out.extended_from = r;
    ++r;
  }
  // After a switch, the rest of the stretch in 80-bit form.
  for (; r < r1; ++r) {
    long double* row = ab + r * stride;
    pair_storage::to_extended(row, n + 1);
    const long double P = row[k] / pivot;
    long double W = 0.0L;
    uint32_t V = 0;
    finish_row_extended(n, row, rowk, P, next, W, V);
    take_later(out.best, Best{W, r, V});
  }
  return out;
}

bool all_rows_fit(uint32_t rows, uint32_t width, const long double* ab, std::size_t stride) {
  for (uint32_t r = 0; r < rows; ++r)
    if (!pair_storage::all_fit(ab + r * stride, width)) return false;
  return true;
}

void rows_to_extended(uint32_t r0, uint32_t r1, uint32_t width, long double* ab,
                      std::size_t stride) {
  for (uint32_t r = r0; r < r1; ++r) pair_storage::to_extended(ab + r * stride, width);
}

}  // namespace gt::numeric::kernels::elimination
