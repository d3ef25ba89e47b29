#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "numeric/fp_faults.h"
#include "numeric/numeric.h"
#include "numeric/solver_kernel.h"
#include "numeric/stages.h"
#include "numeric/tuning.h"
#include "numeric/work_pool.h"
#include "text/run_error.h"

namespace gt::numeric {

namespace {

// Most chunks a shared step is cut into.
constexpr uint32_t kMaxChunks = 64;

// The entry of strictly greatest magnitude met first row by row in part of the search; W = 0
// means none.
struct Best {
  long double W = 0.0L;
  uint32_t U = 0;
  uint32_t V = 0;
};

// Folds the result of a later stretch of rows into `into`, as the row-by-row search would.
inline void take_later(Best& into, const Best& later) {
  if (later.W > into.W) into = later;
}

// The pivot search of the first step over rows and columns 0..n-1.
Best search_block(uint32_t n, const long double* ab, std::size_t stride) {
  Best best;
  for (uint32_t r = 0; r < n; ++r) {
    const long double* row = ab + r * stride;
    for (uint32_t c = 0; c < n; ++c) {
      const long double m = __builtin_fabsl(row[c]);
      if (m > best.W) {
        best.W = m;
        best.U = r;
        best.V = c;
      }
    }
  }
  return best;
}

// Reduces rows r0..r1-1 with pivot row k and searches the new values of columns k+1..n-1 as
// they are formed. Two rows go together so that each pivot-row entry is loaded once for both;
// each row keeps its own first-met greatest magnitude and the two are folded in row order.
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
    const long double P0 = row0[k] / pivot;
    const long double P1 = row1[k] / pivot;
    long double W0 = 0.0L, W1 = 0.0L;
    uint32_t V0 = 0, V1 = 0;
    for (uint32_t col = next; col < n; ++col) {
      const long double u = rowk[col];
      const long double p0 = P0 * u;
      const long double v0 = row0[col] - p0;
      const long double p1 = P1 * u;
      const long double v1 = row1[col] - p1;
      row0[col] = v0;
      row1[col] = v1;
      const long double m0 = __builtin_fabsl(v0);
      if (m0 > W0) {
        W0 = m0;
        V0 = col;
      }
      const long double m1 = __builtin_fabsl(v1);
      if (m1 > W1) {
        W1 = m1;
        V1 = col;
      }
    }
    const long double u = rowk[n];
    const long double p0 = P0 * u;
    row0[n] = row0[n] - p0;
    const long double p1 = P1 * u;
    row1[n] = row1[n] - p1;
    take_later(best, Best{W0, r, V0});
    take_later(best, Best{W1, r + 1, V1});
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
      if (m > W) {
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

}  // namespace

void solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                             long double* x) {
  for (uint32_t p = 0; p < n; ++p) c[p] = static_cast<long double>(p);
  clear_fp_faults();
  if (n == 0) return;

  const NumericTuning tuning = numeric_tuning();
  const uint32_t threads = numeric_threads();
  const uint32_t threshold = std::max<uint32_t>(tuning.parallel_threshold, 1);

  uint32_t U = 0, V = 0;
  Best found;
  if (n >= 2) found = search_block(n, ab, stride);
  if (found.W != 0.0L) {
    U = found.U;
    V = found.V;
  }

  for (uint32_t k = 0; k + 1 < n; ++k) {
    // A block of zeros yields no pivot; the step then exchanges nothing, so no row or column
    // outside the block ever moves.
    if (found.W == 0.0L) {
      U = k;
      V = k;
    }
    long double* rowk = ab + k * stride;
    if (U != k) {
      long double* rowu = ab + U * stride;
      // Whole values through the integer unit, bit for bit.
      unsigned char buffer[32 * sizeof(long double)];
      for (uint32_t c0 = k; c0 <= n; c0 += 32) {
        const std::size_t bytes = std::min<uint32_t>(32, n + 1 - c0) * sizeof(long double);
        std::memcpy(buffer, rowu + c0, bytes);
        std::memcpy(rowu + c0, rowk + c0, bytes);
        std::memcpy(rowk + c0, buffer, bytes);
      }
    }
    if (V != k) {
      long double* row = ab;
      for (uint32_t r = 0; r < n; ++r, row += stride) std::swap(row[V], row[k]);
      std::swap(c[V], c[k]);
    }

    // Reduction of the rows below the pivot, which also searches the next step's block. Shared
    // between threads, the rows are cut into contiguous chunks; the chunks' results are folded
    // in row order, so the pivot is the one the row-by-row search would meet first.
    const uint32_t rows = n - (k + 1);
    if (rows < threshold || threads <= 1) {
      found = reduce_rows(n, ab, stride, k, k + 1, n);
    } else {
      // Chunks of an even number of rows, at most kMaxChunks of them.
      const uint32_t row_pairs = (rows + 1) / 2;
      const uint32_t chunks = std::max<uint32_t>(1, std::min(row_pairs / 4, kMaxChunks));
      Best partial[kMaxChunks];
      run_chunks(chunks, threads, [&](uint32_t chunk) {
        const uint32_t r0 = k + 1 + 2 * chunk_begin(row_pairs, chunks, chunk);
        const uint32_t r1 = std::min(n, k + 1 + 2 * chunk_begin(row_pairs, chunks, chunk + 1));
        partial[chunk] = reduce_rows(n, ab, stride, k, r0, r1);
      });
      found = Best{};
      for (uint32_t chunk = 0; chunk < chunks; ++chunk) take_later(found, partial[chunk]);
    }
    if (found.W != 0.0L) {
      U = found.U;
      V = found.V;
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

void RICERCA_SOLUZIONE(runstate::RunState& run) {
  const uint32_t n = run.N;
  // The loader sizes every array for n; anything else would let the kernel stray outside them.
  if (run.AB.rows < n || run.AB.cols < static_cast<uint64_t>(n) + 1 || run.C.size() < n ||
      run.X.size() < n) {
    throw range_error();
  }
  check_finite(run.AB);
  solve_complete_pivoting(n, run.AB.data.data(), run.AB.cols, run.C.data(), run.X.data());
}

}  // namespace gt::numeric
