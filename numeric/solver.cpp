#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "numeric/fp_faults.h"
#include "numeric/numeric.h"
#include "numeric/solver_kernel.h"
#include "text/run_error.h"

namespace gt {

namespace {

// The pivot search of one step: the first entry, row by row, of strictly greatest magnitude in
// rows and columns from..n-1. U and V are left alone when every entry is zero.
void search_pivot(uint32_t n, const long double* ab, std::size_t stride, uint32_t from,
                  long double& W, uint32_t& U, uint32_t& V) {
  W = 0.0L;
  for (uint32_t r = from; r < n; ++r) {
    const long double* row = ab + r * stride;
    for (uint32_t c = from; c < n; ++c) {
      const long double m = std::fabs(row[c]);
      if (m > W) {
        W = m;
        U = r;
        V = c;
      }
    }
  }
}

}  // namespace

void solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                             long double* x) {
  for (uint32_t p = 0; p < n; ++p) c[p] = static_cast<long double>(p);
  clear_fp_faults();
  if (n == 0) return;

  uint32_t U = 0, V = 0;
  long double W = 0.0L;
  if (n >= 2) search_pivot(n, ab, stride, 0, W, U, V);

  for (uint32_t k = 0; k + 1 < n; ++k) {
    // W, U and V hold the result of this step's search. A block of zeros yields no pivot; the
    // step then exchanges nothing, so no row or column outside the block ever moves.
    if (W == 0.0L) {
      U = k;
      V = k;
    }
    long double* rowk = ab + k * stride;
    if (U != k) {
      long double* rowu = ab + U * stride;
      std::swap_ranges(rowu + k, rowu + n + 1, rowk + k);
    }
    if (V != k) {
      long double* row = ab;
      for (uint32_t r = 0; r < n; ++r, row += stride) std::swap(row[V], row[k]);
      std::swap(c[V], c[k]);
    }

    // Reduction of the rows below the pivot. The next step searches exactly these rows and
    // columns in the same row-by-row order, so its search runs on each entry as it is formed.
    const long double pivot = rowk[k];
    const uint32_t next = k + 1;
    W = 0.0L;
    for (uint32_t r = next; r < n; ++r) {
      long double* row = ab + r * stride;
      const long double P = row[k] / pivot;
      for (uint32_t col = next; col < n; ++col) {
        const long double product = P * rowk[col];
        const long double value = row[col] - product;
        row[col] = value;
        const long double m = std::fabs(value);
        if (m > W) {
          W = m;
          U = r;
          V = col;
        }
      }
      const long double product = P * rowk[n];
      row[n] = row[n] - product;
    }
    throw_on_fp_faults();
  }

  // Back substitution through the column order: the value found in column r belongs to
  // unknown C[r].
  for (uint32_t r = n; r-- > 0;) {
    const long double* row = ab + r * stride;
    long double P = row[n];
    for (uint32_t col = r + 1; col < n; ++col) {
      const uint32_t IC_S = static_cast<uint32_t>(c[col]);
      const long double product = row[col] * x[IC_S];
      P = P - product;
    }
    const uint32_t IC_R = static_cast<uint32_t>(c[r]);
    x[IC_R] = P / row[r];
    throw_on_fp_faults();
  }
}

void RICERCA_SOLUZIONE(RunState& run) {
  const uint32_t n = run.N;
  // The loader sizes every array for n; anything else would let the kernel stray outside them.
  if (run.AB.rows < n || run.AB.cols < static_cast<uint64_t>(n) + 1 || run.C.size() < n ||
      run.X.size() < n) {
    throw range_error();
  }
  check_finite(run.AB);
  solve_complete_pivoting(n, run.AB.data.data(), run.AB.cols, run.C.data(), run.X.data());
}

}  // namespace gt
