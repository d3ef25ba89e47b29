// mdtgen: the LU factorisation with scaled partial pivoting, P·A = L·U, in place, in its steps:
// the row norms; then panel by panel, each column of the panel takes the panel's earlier steps,
// chooses its pivot row and forms its multipliers; then the columns right of the panel take the
// panel's steps together (lu_panel.h), the rows below shared between threads. Every entry still
// receives the same roundings in the same order as the plain loop. Precondition: rowwidth >= n
// (asserted in debug builds).
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "extended/extended.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/lu_panel.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/work_pool.h"

namespace gt::numeric::kernels {

using namespace lu_panel;

namespace {

// What the steps of one factorisation share.
struct Lu {
  Factorisation fz;
  long double* norm;  // n row norms, attached to their rows
  int32_t* pivots;
  std::size_t threshold;  // rows from which a step is shared
  uint32_t threads;
  bool pair_storage;
};

// The interchange record starts as "no exchange" and each row's norm is the sum of the
// magnitudes of its n entries, from left to right. Returns whether a norm is zero.
bool row_norms(const Lu& lu) {
  bool zero = false;
  for (std::size_t i = 0; i < lu.fz.n; ++i) {
    lu.pivots[i] = static_cast<int32_t>(i + 1);
    const long double* row = lu.fz.row(i);
    long double s = 0.0L;
    for (std::size_t j = 0; j < lu.fz.n; ++j) s = s + std::fabs(row[j]);
    lu.norm[i] = s;
    if (s == 0.0L) zero = true;
  }
  return zero;
}

// Column k takes the panel's earlier steps: first the rows above k, in order, since each uses
// the finished entries of the rows above it; then the rows from k down, shared between threads.
void take_panel_steps(const Lu& lu, std::size_t k0, std::size_t k, const PanelSteps& ps) {
  const Factorisation& fz = lu.fz;
  const std::size_t un = fz.n;
  const Mask* mask = fz.mask;
  long double u[kMaxPanel];
  long double m[kMaxPanel];
  uint32_t pos[kMaxPanel];
  for (std::size_t i = k0 + 1; i < k; ++i) {
    long double* r = fz.row(i);
    const uint32_t q = gather_row(r, k0, mask[i], ps, m, pos);
    long double x = r[k];
    for (uint32_t t = 0; t < q; ++t) {
      const long double prod = m[t] * fz.row(k0 + ps.steps[pos[t]])[k];
      x = x - prod;
    }
    r[k] = x;
  }
  if (ps.count == 0) return;
  for (uint32_t t = 0; t < ps.count; ++t) u[t] = fz.row(k0 + ps.steps[t])[k];

  // Every step of the panel so far eliminated: a row that took part in all of them holds
  // its multipliers side by side.
  const bool contiguous = ps.count == k - k0;
  // Rows i0..i1-1 of column k; shared between threads, in chunks of an even number of rows.
  auto column_rows = [&](std::size_t i0, std::size_t i1) {
    for (std::size_t i = i0; i < i1; ++i) {
      long double* r = fz.row(i);
      const long double* mr = r + k0;
      if (contiguous && mask[i] == ps.all) {
        if (i + 1 < i1 && mask[i + 1] == ps.all) {
          // Two such rows together share the loads of the panel column.
          long double* r1 = fz.row(i + 1);
          const long double* mr1 = r1 + k0;
          long double x0 = r[k], x1 = r1[k];
          for (uint32_t t = 0; t < ps.count; ++t) {
            const long double ut = u[t];
            const long double prod0 = mr[t] * ut;
            x0 = x0 - prod0;
            const long double prod1 = mr1[t] * ut;
            x1 = x1 - prod1;
          }
          r[k] = x0;
          r1[k] = x1;
          ++i;
          continue;
        }
        long double x = r[k];
        for (uint32_t t = 0; t < ps.count; ++t) {
          const long double prod = mr[t] * u[t];
          x = x - prod;
        }
        r[k] = x;
        continue;
      }
      long double x = r[k];
      const Mask bits = mask[i];
      for (uint32_t t = 0; t < ps.count; ++t) {
        const uint32_t st = ps.steps[t];
        if ((bits >> st) & 1U) {
          const long double prod = mr[st] * u[t];
          x = x - prod;
        }
      }
      r[k] = x;
    }
  };
  const std::size_t rows = un - k;
  if (rows >= lu.threshold && lu.threads > 1 && rows >= 64) {
    const uint32_t row_pairs = static_cast<uint32_t>((rows + 1) / 2);
    const uint32_t chunks = std::max<uint32_t>(1, std::min<uint32_t>(row_pairs / 16, 64));
    run_chunks(chunks, lu.threads, [&](uint32_t chunk) {
      const PairChunk rows_here = pair_chunk(k, un, row_pairs, chunks, chunk);
      column_rows(rows_here.begin, rows_here.end);
    });
  } else {
    column_rows(k, un);
  }
}

// Scaled partial pivoting: the row from k down whose entry in column k is largest relative to
// its norm (the pivot rule: ties go to the lowest row, and a zero quotient never qualifies); un
// when no quotient is above zero.
std::size_t scaled_pivot_row(const Lu& lu, std::size_t k) {
  long double best = 0.0L;
  std::size_t p = k;
  for (std::size_t i = k; i < lu.fz.n; ++i) {
    if (lu.norm[i] == 0.0L) continue;
    const long double quotient = std::fabs(lu.fz.row(i)[k]) / lu.norm[i];
    if (outranks(quotient, best)) {
      best = quotient;
      p = i;
    }
  }
  return best == 0.0L ? lu.fz.n : p;
}

// Step k with pivot row p: the exchange of whole rows (norm and mask travel with them), then the
// multipliers of the rows below, and the step joins the panel's list.
void eliminate_column(const Lu& lu, std::size_t k0, std::size_t k, std::size_t p, PanelSteps& ps) {
  const Factorisation& fz = lu.fz;
  long double* rowk = fz.row(k);
  if (p != k) {
    swap_values(fz.row(p), rowk, fz.n);
    lu.pivots[k] = static_cast<int32_t>(p + 1);
    lu.norm[p] = lu.norm[k];
    std::swap(fz.mask[p], fz.mask[k]);
  }
  const long double pivot = rowk[k];
  const uint32_t s = static_cast<uint32_t>(k - k0);
  for (std::size_t i = k + 1; i < fz.n; ++i) {
    long double* r = fz.row(i);
    const long double mi = r[k] / pivot;
    r[k] = mi;
    if (mi != 0.0L) fz.mask[i] |= Mask{1} << s;
  }
  ps.steps[ps.count++] = s;
  ps.all |= Mask{1} << s;
}

// The packed panel rows, kept from one panel to the next.
struct PackedPanel {
  std::unique_ptr<long double[]> values;
  std::size_t size = 0;
};

// The columns right of the panel k0..k1-1 take the panel's steps: first the panel's own rows,
// whose values are then packed (as pairs when they all fit), then the rows below.
void update_right_of_panel(const Lu& lu, std::size_t k0, std::size_t k1, const PanelSteps& ps,
                           PackedPanel& packed) {
  const Factorisation& fz = lu.fz;
  const std::size_t un = fz.n;
  const std::size_t c0 = k1;
  const std::size_t width = un - c0;
  const std::size_t need = (width + 1) / 2 * 2 * ps.count;
  if (need > packed.size) {
    packed.values.reset(new long double[need]);
    packed.size = need;
  }
  long double* pk = packed.values.get();
  const std::size_t below = un - k1;
  const uint32_t sharing = un - k0 >= lu.threshold ? lu.threads : 1;
  // Split by column pairs for the panel rows, by rows for the rows below; each entry is
  // handled by one thread only, in the same order as alone.
  const uint32_t pairs = static_cast<uint32_t>((width + 1) / 2);
  const uint32_t pair_chunks = std::max<uint32_t>(1, pairs / 16);
  std::atomic<bool> outside{false};
  run_chunks(pair_chunks, sharing, [&](uint32_t chunk) {
    const PairChunk columns = pair_chunk(c0, un, pairs, pair_chunks, chunk);
    finish_panel_rows(fz, k0, k1, c0, ps, pk, columns.begin, columns.end,
                      lu.pair_storage ? &outside : nullptr);
  });
  // The packed panel as pairs when all its values of whole column pairs fit.
  const bool panel_pairs = lu.pair_storage && !outside.load(std::memory_order_relaxed);
  if (panel_pairs) {
    const uint32_t whole = static_cast<uint32_t>(width / 2);
    run_chunks(pair_chunks, sharing, [&](uint32_t chunk) {
      const std::size_t p0 = std::min(whole, chunk_begin(pairs, pair_chunks, chunk));
      const std::size_t p1 = std::min(whole, chunk_begin(pairs, pair_chunks, chunk + 1));
      pair_storage::to_pairs(pk + p0 * 2 * ps.count, (p1 - p0) * 2 * ps.count);
    });
  }
  if (below == 0) return;
  // Chunks of an even number of rows keep the rows in pairs.
  const uint32_t row_pairs = static_cast<uint32_t>((below + 1) / 2);
  const uint32_t row_chunks = std::max<uint32_t>(1, std::min<uint32_t>(row_pairs / 4, 64));
  run_chunks(row_chunks, sharing, [&](uint32_t chunk) {
    const PairChunk rows_here = pair_chunk(k1, un, row_pairs, row_chunks, chunk);
    const std::size_t i0 = rows_here.begin, i1 = rows_here.end;
    if (panel_pairs) {
      update_rows<Pairs>(fz, k0, c0, ps, pk, i0, i1);
    } else {
      update_rows<Extended>(fz, k0, c0, ps, pk, i0, i1);
    }
  });
}

}  // namespace

int32_t mdtgen(int32_t n, int32_t rowwidth, long double* a, int32_t* pivots,
               const KernelSetup& setup) {
  assert(extended::arithmetic_is_set());
  if (n < 1 || rowwidth < 1) return 3;
  assert(rowwidth >= n);  // rows must not overlap
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<long double[]> norm(new long double[un]);
  std::unique_ptr<Mask[]> mask(new Mask[un]);
  const NumericTuning& tuning = setup.tuning;
  const Lu lu{Factorisation{un, w, a, mask.get()},
              norm.get(),
              pivots,
              std::max<uint32_t>(tuning.parallel_threshold, 1),
              step_threads(tuning, setup.processors),
              tuning.pair_storage};
  const std::size_t block = std::clamp<std::size_t>(tuning.block_size, 1, kMaxPanel);

  bool singular = row_norms(lu);
  PackedPanel packed;
  for (std::size_t k0 = 0; k0 < un; k0 += block) {
    setup.progress(elimination_done(k0, un));
    const std::size_t k1 = std::min(un, k0 + block);
    PanelSteps ps;
    for (std::size_t i = k0; i < un; ++i) mask[i] = 0;
    for (std::size_t k = k0; k < k1; ++k) {
      take_panel_steps(lu, k0, k, ps);
      const std::size_t p = scaled_pivot_row(lu, k);
      if (p == un) {
        // No quotient above zero: the column is neither exchanged nor eliminated.
        singular = true;
        continue;
      }
      eliminate_column(lu, k0, k, p, ps);
    }
    if (k1 < un && ps.count > 0) update_right_of_panel(lu, k0, k1, ps, packed);
  }
  return singular ? 4 : 1;
}

}  // namespace gt::numeric::kernels
