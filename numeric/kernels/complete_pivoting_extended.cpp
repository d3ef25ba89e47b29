// The elimination's steps over 80-bit rows: the first pivot search, and the reduction of a
// stretch of rows below the pivot row that searches the next pivot as the new values are formed
// (complete_pivoting_steps.h).
#include <cstddef>
#include <cstdint>

#include "numeric/kernels/complete_pivoting_steps.h"
#include "numeric/kernels/pivot_rule.h"

namespace gt::numeric::kernels::elimination {

Best search_block(uint32_t n, const long double* ab, std::size_t stride) {
  Best best;
  for (uint32_t r = 0; r < n; ++r) {
    const long double* row = ab + r * stride;
    for (uint32_t c = 0; c < n; ++c) {
      const long double m = __builtin_fabsl(row[c]);
      if (outranks(m, best.W)) {
        best.W = m;
        best.U = r;
        best.V = c;
      }
    }
  }
  return best;
}

// Two rows go together so that each pivot-row entry is loaded once for both; each row keeps its
// own first-met greatest magnitude and the two are folded in row order.
Best reduce_rows(uint32_t n, long double* ab, std::size_t stride, uint32_t k, uint32_t r0,
                 uint32_t r1) {
  const long double* rowk = ab + k * stride;
  const long double pivot = rowk[k];
  const uint32_t next = k + 1;
  Best best;
  uint32_t r = r0;
  for (; r + 1 < r1; r += 2) {
    long double* row0 = ab + r * stride;
    long double* row1 = row0 + stride;
    const long double mult0 = row0[k] / pivot;
    const long double mult1 = row1[k] / pivot;
    long double max0 = 0.0L, max1 = 0.0L;
    uint32_t maxcol0 = 0, maxcol1 = 0;
    for (uint32_t col = next; col < n; ++col) {
      const long double u = rowk[col];
      const long double prod0 = mult0 * u;
      const long double v0 = row0[col] - prod0;
      const long double prod1 = mult1 * u;
      const long double v1 = row1[col] - prod1;
      row0[col] = v0;
      row1[col] = v1;
      const long double m0 = __builtin_fabsl(v0);
      if (outranks(m0, max0)) {
        max0 = m0;
        maxcol0 = col;
      }
      const long double m1 = __builtin_fabsl(v1);
      if (outranks(m1, max1)) {
        max1 = m1;
        maxcol1 = col;
      }
    }
    const long double u = rowk[n];
    const long double prod0 = mult0 * u;
    row0[n] = row0[n] - prod0;
    const long double prod1 = mult1 * u;
    row1[n] = row1[n] - prod1;
    take_later(best, Best{max0, r, maxcol0});
    take_later(best, Best{max1, r + 1, maxcol1});
  }
  if (r < r1) {
    long double* row = ab + r * stride;
    const long double P = row[k] / pivot;
    long double W = 0.0L;
    uint32_t V = 0;
    for (uint32_t col = next; col < n; ++col) {
      const long double product = P * rowk[col];
      const long double value = row[col] - product;
      row[col] = value;
      const long double m = __builtin_fabsl(value);
      if (outranks(m, W)) {
        W = m;
        V = col;
      }
    }
    const long double product = P * rowk[n];
    row[n] = row[n] - product;
    take_later(best, Best{W, r, V});
  }
  return best;
}

}  // namespace gt::numeric::kernels::elimination
