// The elimination with complete pivoting over a bare row-major array (solve_complete_pivoting in
// kernels.h): the driver of its steps (complete_pivoting_steps.h). Each step exchanges the pivot
// into place, then reduces the rows below it and searches the next pivot as the new values are
// formed; long steps are cut into stretches of whole rows shared with the work pool, whose
// searches are folded in row order. While every value fits, the rows are held as exact pairs of
// doubles (pair_storage.h). Invariant: every entry receives the same roundings in the same order
// as the plain loops, and the pivot chosen is the first of greatest magnitude met row by row
// (pivot_rule.h), so every result is that of the literal elimination, bit for bit.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "extended/extended.h"
#include "numeric/kernels/complete_pivoting_steps.h"
#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/tuning.h"
#include "workpool/work_pool.h"

namespace gt::numeric::kernels {

using workpool::chunk_begin;
using workpool::PairChunk;
using workpool::run_chunks;
using workpool::unit_chunk;

namespace {

// Most chunks a shared step is cut into.
constexpr uint32_t kMaxChunks = 64;

// The rows of a shared step are cut in units of six, which the reduction's three-row and
// two-row loops take whole: a chunk that ended with one row alone would reduce it with the
// slower one-row loop.
constexpr uint32_t kRowUnit = 6;

}  // namespace

using elimination::Best;
using elimination::Stretch;
using elimination::take_later;

Solved solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                               long double* x, const KernelSetup& setup) {
  assert(extended::arithmetic_is_set());
  Solved solved;
  for (uint32_t p = 0; p < n; ++p) c[p] = static_cast<long double>(p);
  solved.extended_from_step = n >= 2 ? n - 1 : 0;
  clear_fp_faults();
  if (n == 0) return solved;

  const NumericTuning& tuning = setup.tuning;
  const uint32_t threads = step_threads(tuning, setup.processors);
  const uint32_t threshold = std::max<uint32_t>(tuning.parallel_threshold, 1);
  const uint32_t width = n + 1;

  uint32_t U = 0, V = 0;
  Best found;
  if (n >= 2) found = elimination::search_block(n, ab, stride);
  if (found.W != 0.0L) {
    U = found.U;
    V = found.V;
  }

  // The pairs hold only values of their range; data with any other value starts, and stays,
  // in the 80-bit storage.
  bool pairs = tuning.pair_storage && n >= 2 && elimination::all_rows_fit(n, width, ab, stride);
  if (pairs) {
    for (uint32_t r = 0; r < n; ++r) pair_storage::to_pairs(ab + r * stride, width);
  } else {
    solved.extended_from_step = 0;
  }
  // The step's fault, if any, with every entry back in its 80-bit form.
  auto step_fault = [&] {
    solved.fault = raised_fault();
    if (solved.fault != Fault::None && pairs) {
      elimination::rows_to_extended(0, n, width, ab, stride);
      pairs = false;
    }
    return solved.fault != Fault::None;
  };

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
      if (pairs) {
        // The pivot row exchanges its columns now; the rows above it, which the step does not
        // read, within the step's chunks, and the rows below it as they are reduced.
        elimination::swap_slots(rowk + V, rowk + k);
      } else {
        long double* row = ab;
        for (uint32_t r = 0; r < n; ++r, row += stride) std::swap(row[V], row[k]);
      }
      std::swap(c[V], c[k]);
    }

    // Reduction of the rows below the pivot, which also searches the next step's block. Shared
    // between threads, the rows are cut into contiguous chunks; the chunks' results are folded
    // in row order, so the pivot is the one the row-by-row search would meet first.
    const uint32_t rows = n - (k + 1);
    const bool shared = rows >= threshold && threads > 1;
    // Chunks of whole units of rows but the last, at most kMaxChunks of them.
    const uint32_t units = (rows + kRowUnit - 1) / kRowUnit;
    const uint32_t chunks =
        shared ? std::max<uint32_t>(1, std::min(units * kRowUnit / 8, kMaxChunks)) : 1;
    auto chunk_rows = [&](uint32_t chunk, uint32_t& r0, uint32_t& r1) {
      const PairChunk rows_here = unit_chunk(k + 1, n, units, kRowUnit, chunks, chunk);
      r0 = static_cast<uint32_t>(rows_here.begin);
      r1 = static_cast<uint32_t>(rows_here.end);
    };
    if (pairs) {
      Stretch partial[kMaxChunks];
      run_chunks(chunks, shared ? threads : 1, [&](uint32_t chunk) {
        if (V != k) {
          const uint32_t above_end = chunk_begin(k, chunks, chunk + 1);
          for (uint32_t r = chunk_begin(k, chunks, chunk); r < above_end; ++r)
            elimination::swap_slots(ab + r * stride + V, ab + r * stride + k);
        }
        uint32_t r0 = 0, r1 = 0;
        chunk_rows(chunk, r0, r1);
        partial[chunk] = elimination::reduce_rows_pairs(n, ab, stride, k, r0, r1, V);
      });
      found = Best{};
      bool left = false;
      for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        take_later(found, partial[chunk].best);
        uint32_t r0 = 0, r1 = 0;
        chunk_rows(chunk, r0, r1);
        if (partial[chunk].extended_from < r1) left = true;
      }
      if (left) {
        // A value left the pair range: every row goes to the 80-bit storage for the rest.
        elimination::rows_to_extended(0, k + 1, width, ab, stride);
        for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
          uint32_t r0 = 0, r1 = 0;
          chunk_rows(chunk, r0, r1);
          elimination::rows_to_extended(r0, partial[chunk].extended_from, width, ab, stride);
        }
        pairs = false;
        solved.extended_from_step = k;
      }
    } else if (!shared) {
      found = elimination::reduce_rows(n, ab, stride, k, k + 1, n);
    } else {
      Best partial[kMaxChunks];
      run_chunks(chunks, threads, [&](uint32_t chunk) {
        uint32_t r0 = 0, r1 = 0;
        chunk_rows(chunk, r0, r1);
        partial[chunk] = elimination::reduce_rows(n, ab, stride, k, r0, r1);
      });
      found = Best{};
      for (uint32_t chunk = 0; chunk < chunks; ++chunk) take_later(found, partial[chunk]);
    }
    if (found.W != 0.0L) {
      U = found.U;
      V = found.V;
    }
    if (step_fault()) return solved;
    setup.progress(elimination_done(k + 1, n));
  }
  if (pairs) elimination::rows_to_extended(0, n, width, ab, stride);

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
    solved.fault = raised_fault();
    if (solved.fault != Fault::None) return solved;
  }
  return solved;
}

}  // namespace gt::numeric::kernels
