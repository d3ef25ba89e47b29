// mdtgen and mdtgen_records: the LU factorisation with scaled partial pivoting, P·A = L·U, in
// place, in its steps: the row norms; then panel by panel, column by column: the exchange of the
// pivot row, then one pass over the rows below, shared by row chunks, in which each row forms its
// multiplier and its entry in the next column of the panel takes the panel's steps and meets the
// pivot search (the chunks' best candidates meet in row order); then the columns right of the
// panel take the panel's steps together (lu_panel.h), the rows below shared between threads. With
// several threads the next panel is factorised on one of them while the others update the rest
// (look-ahead). The steps are written once, on the storage S (lu_storage.h), and run on 80-bit
// slots (mdtgen, kernels.h) and on 12-byte records (mdtgen_records, compact_detgen.h). Every entry
// still receives the same roundings in the same order as the plain loop, whatever the storage, and
// the pivot chosen is that of one search from the top. Precondition: rowwidth >= n (asserted in
// debug builds).
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "extended/extended.h"
#include "numeric/kernels/compact_detgen.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/lu_panel.h"
#include "numeric/kernels/lu_storage.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "numeric/kernels/tuning.h"
#include "workpool/work_pool.h"

namespace gt::numeric::kernels {

using workpool::chunk_begin;
using workpool::pair_chunk;
using workpool::PairChunk;
using workpool::run_chunks;

using namespace lu_panel;

namespace {

// The most chunks of one shared step, and the chunks for each thread.
constexpr uint32_t kMaxPassChunks = 256;
constexpr uint32_t kChunksPerThread = 16;
// How many times longer than the look-ahead's factorisation of a panel the others' update must
// be for the look-ahead to be taken.
constexpr std::size_t kLookAheadMargin = 1;

// What the steps of one factorisation share.
template <class S>
struct Lu {
  Factorisation<S> fz;
  long double* norm;  // n row norms, attached to their rows
  int32_t* pivots;
  std::size_t threshold;  // rows from which a step is shared
  uint32_t threads;
  bool pair_storage;
};

// The chunks of a step of `units` rows or columns shared by `threads`: a few for each thread,
// so that a thread the system runs late leaves its share to the others, none under
// `least` units, and a whole multiple of the threads where there are more chunks than threads,
// so that the threads finish together. One chunk when the step stays on the caller.
uint32_t balanced_chunks(std::size_t units, std::size_t least, uint32_t threads) {
  if (threads <= 1) return 1;
  std::size_t chunks = std::min<std::size_t>(
      {units / least, std::size_t{kChunksPerThread} * threads, std::size_t{kMaxPassChunks}});
  if (chunks > threads) chunks -= chunks % threads;
  return static_cast<uint32_t>(std::max<std::size_t>(chunks, 1));
}

// The chunks of a pass over `rows` rows: shared from the threshold on (and 64 rows).
template <class S>
uint32_t pass_chunks(const Lu<S>& lu, std::size_t rows) {
  if (rows < lu.threshold || rows < 64) return 1;
  return balanced_chunks(rows, 32, lu.threads);
}

// The interchange record starts as "no exchange" and each row's norm is the sum of the
// magnitudes of its n entries, from left to right; shared by rows. Returns whether a norm is
// zero.
template <class S>
bool row_norms(const Lu<S>& lu) {
  const std::size_t un = lu.fz.n;
  const uint32_t chunks = pass_chunks(lu, un);
  std::atomic<bool> zero{false};
  run_chunks(chunks, lu.threads, [&](uint32_t chunk) {
    const std::size_t i0 = un * chunk / chunks, i1 = un * (chunk + 1) / chunks;
    bool zero_here = false;
    for (std::size_t i = i0; i < i1; ++i) {
      lu.pivots[i] = static_cast<int32_t>(i + 1);
      const typename S::Value* row = lu.fz.row(i);
      long double s = 0.0L;
      for (std::size_t j = 0; j < un; ++j) s = s + std::fabs(S::get(row + j));
      lu.norm[i] = s;
      if (s == 0.0L) zero_here = true;
    }
    if (zero_here) zero.store(true, std::memory_order_relaxed);
  });
  return zero.load(std::memory_order_relaxed);
}

// Step k with pivot row p: the exchange of the rows (norm and mask travel with them) over
// columns j0..j1-1, the whole rows unless the exchange of the others waits (the look-ahead), and
// the step joins the panel's list. Its multipliers come in the pass that follows (column_pass).
template <class S>
void exchange_rows(const Lu<S>& lu, std::size_t k0, std::size_t k, std::size_t p, PanelSteps& ps,
                   std::size_t j0, std::size_t j1) {
  const Factorisation<S>& fz = lu.fz;
  if (p != k) {
    swap_values(fz.row(p) + j0, fz.row(k) + j0, j1 - j0);
    lu.pivots[k] = static_cast<int32_t>(p + 1);
    lu.norm[p] = lu.norm[k];
    std::swap(fz.mask[p], fz.mask[k]);
  }
  const uint32_t s = static_cast<uint32_t>(k - k0);
  ps.steps[ps.count++] = s;
  ps.all |= Mask{1} << s;
}

// Column c takes the panel's steps in the rows above c, in order, since each uses the finished
// entries of the rows above it; then gives, in u, the entries of the steps' pivot rows in
// column c.
template <class S>
void finish_column_above(const Lu<S>& lu, std::size_t k0, std::size_t c, const PanelSteps& ps,
                         long double* u) {
  const Factorisation<S>& fz = lu.fz;
  long double m[kMaxPanel];
  uint32_t pos[kMaxPanel];
  for (std::size_t i = k0 + 1; i < c; ++i) {
    typename S::Value* r = fz.row(i);
    const uint32_t q = gather_row<S>(r, k0, fz.mask[i], ps, m, pos);
    long double x = S::get(r + c);
    for (uint32_t t = 0; t < q; ++t) {
      const long double prod = m[t] * S::get(fz.row(k0 + ps.steps[pos[t]]) + c);
      x = x - prod;
    }
    S::put(r + c, x);
  }
  for (uint32_t t = 0; t < ps.count; ++t) u[t] = S::get(fz.row(k0 + ps.steps[t]) + c);
}

// The best pivot candidate met so far: its scaled quotient and row (quotient 0: none yet).
struct Candidate {
  long double quotient = 0.0L;
  std::size_t row = 0;
};

// What one pass over the rows below a step does: the multipliers of step k (when it
// eliminated), then column c, the next column of the panel, takes the panel's steps (their
// pivot rows' entries in u) and is searched for its pivot row (when there is such a column).
struct ColumnPass {
  std::size_t first = 0;  // the rows first..n-1
  bool eliminate = false;
  std::size_t k = 0;
  long double pivot = 0.0L;
  Mask bit = 0;  // step k's bit in the masks
  bool search = false;
  std::size_t c = 0;
  const long double* u = nullptr;
};

// The pass over rows i0..i1-1: each row forms its multiplier first, then its entry in column c
// takes the steps in the order of the panel's list (as the rows above it did), and
// its quotient meets the pivot rule in row order.
template <class S>
Candidate pass_rows(const Lu<S>& lu, std::size_t k0, const ColumnPass& cp, const PanelSteps& ps,
                    std::size_t i0, std::size_t i1) {
  using Value = typename S::Value;
  const Factorisation<S>& fz = lu.fz;
  Mask* mask = fz.mask;
  const long double* u = cp.u;
  const std::size_t c = cp.c;
  // Every step of the panel before c eliminated: a row that took part in all of them holds
  // its multipliers side by side.
  const bool contiguous = cp.search && ps.count == c - k0;
  Candidate best;
  auto multiplier = [&](std::size_t i) {
    Value* r = fz.row(i);
    const long double mi = S::get(r + cp.k) / cp.pivot;
    S::put(r + cp.k, mi);
    if (mi != 0.0L) mask[i] |= cp.bit;
  };
  auto one_row = [&](std::size_t i) {
    Value* r = fz.row(i);
    const Value* mr = r + k0;
    long double x = S::get(r + c);
    const Mask bits = mask[i];
    if (contiguous && bits == ps.all) {
      for (uint32_t t = 0; t < ps.count; ++t) {
        const long double prod = S::get(mr + t) * u[t];
        x = x - prod;
      }
    } else {
      for (uint32_t t = 0; t < ps.count; ++t) {
        const uint32_t st = ps.steps[t];
        if ((bits >> st) & 1U) {
          const long double prod = S::get(mr + st) * u[t];
          x = x - prod;
        }
      }
    }
    S::put(r + c, x);
  };
  auto consider = [&](std::size_t i) {
    if (lu.norm[i] == 0.0L) return;
    const long double quotient = std::fabs(S::get(fz.row(i) + c)) / lu.norm[i];
    if (outranks(quotient, best.quotient)) {
      best.quotient = quotient;
      best.row = i;
    }
  };
  for (std::size_t i = i0; i < i1; i += 2) {
    const std::size_t e = std::min(i + 2, i1);
    if (cp.eliminate) {
      for (std::size_t j = i; j < e; ++j) multiplier(j);
    }
    if (!cp.search) continue;
    if (ps.count > 0) {
      if (e == i + 2 && contiguous && mask[i] == ps.all && mask[i + 1] == ps.all) {
        // Two such rows together share the loads of the panel column.
        Value* r0 = fz.row(i);
        Value* r1 = fz.row(i + 1);
        const Value* mr0 = r0 + k0;
        const Value* mr1 = r1 + k0;
        long double x0 = S::get(r0 + c), x1 = S::get(r1 + c);
        for (uint32_t t = 0; t < ps.count; ++t) {
          const long double ut = u[t];
          const long double prod0 = S::get(mr0 + t) * ut;
          x0 = x0 - prod0;
          const long double prod1 = S::get(mr1 + t) * ut;
          x1 = x1 - prod1;
        }
        S::put(r0 + c, x0);
        S::put(r1 + c, x1);
      } else {
        for (std::size_t j = i; j < e; ++j) one_row(j);
      }
    }
    for (std::size_t j = i; j < e; ++j) consider(j);
  }
  return best;
}

// The pass, shared by row chunks above the threshold. The chunks' candidates meet the pivot rule
// in row order, which is the choice of one search from the first row down. Returns the pivot row
// of column c, or n when no quotient is above zero (or no column was searched).
template <class S>
std::size_t column_pass(const Lu<S>& lu, std::size_t k0, const ColumnPass& cp,
                        const PanelSteps& ps) {
  const std::size_t un = lu.fz.n;
  const std::size_t rows = un - cp.first;
  const uint32_t chunks = pass_chunks(lu, rows);
  Candidate found[kMaxPassChunks];
  run_chunks(chunks, lu.threads, [&](uint32_t chunk) {
    const std::size_t i0 = cp.first + rows * chunk / chunks;
    const std::size_t i1 = cp.first + rows * (chunk + 1) / chunks;
    found[chunk] = pass_rows(lu, k0, cp, ps, i0, i1);
  });
  Candidate best;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    if (outranks(found[chunk].quotient, best.quotient)) best = found[chunk];
  }
  return best.quotient == 0.0L ? un : best.row;
}

// The panel k0..k1-1, column by column: its masks cleared, then the search of its first
// column, which has taken every earlier panel's steps, and for each column the exchange and the
// pass that forms its multipliers and brings the next column up to date and searches it. With
// `panel_only`, the exchanges move the panel's columns only (the look-ahead: the caller
// exchanges the rest of the rows once their updates are done). Returns whether a column had
// no quotient above zero (neither exchanged nor eliminated).
template <class S>
bool factorise_panel(const Lu<S>& lu, std::size_t k0, std::size_t k1, PanelSteps& ps,
                     bool panel_only) {
  const std::size_t un = lu.fz.n;
  const std::size_t j0 = panel_only ? k0 : 0, j1 = panel_only ? k1 : un;
  bool singular = false;
  ps = PanelSteps{};
  for (std::size_t i = k0; i < un; ++i) lu.fz.mask[i] = 0;
  ColumnPass first;
  first.first = k0;
  first.search = true;
  first.c = k0;
  std::size_t p = column_pass(lu, k0, first, ps);
  long double u[kMaxPanel];
  for (std::size_t k = k0; k < k1; ++k) {
    ColumnPass cp;
    cp.first = k + 1;
    cp.k = k;
    if (p == un) {
      singular = true;
    } else {
      exchange_rows(lu, k0, k, p, ps, j0, j1);
      cp.eliminate = true;
      cp.pivot = S::get(lu.fz.row(k) + k);
      cp.bit = Mask{1} << (k - k0);
    }
    if (k + 1 < k1) {
      finish_column_above(lu, k0, k + 1, ps, u);
      cp.search = true;
      cp.c = k + 1;
      cp.u = u;
    }
    p = cp.eliminate || cp.search ? column_pass(lu, k0, cp, ps) : un;
  }
  return singular;
}

// The exchanges of the steps k1..k2-1 (their record in pivots) over the columns outside
// k1..k2-1, in order; shared by columns.
template <class S>
void exchange_outside_panel(const Lu<S>& lu, std::size_t k1, std::size_t k2, uint32_t sharing) {
  const Factorisation<S>& fz = lu.fz;
  const std::size_t un = fz.n;
  bool any = false;
  for (std::size_t k = k1; k < k2; ++k) any = any || lu.pivots[k] != static_cast<int32_t>(k + 1);
  if (!any) return;
  // Columns 0..k1-1, then k2..n-1, counted together.
  const std::size_t columns = k1 + (un - k2);
  const uint32_t chunks = balanced_chunks(columns, 64, sharing);
  auto exchange = [&](std::size_t j0, std::size_t j1) {
    if (j1 <= j0) return;
    for (std::size_t k = k1; k < k2; ++k) {
      const std::size_t p = static_cast<std::size_t>(lu.pivots[k] - 1);
      if (p != k) swap_values(fz.row(p) + j0, fz.row(k) + j0, j1 - j0);
    }
  };
  run_chunks(chunks, sharing, [&](uint32_t chunk) {
    const std::size_t v0 = columns * chunk / chunks, v1 = columns * (chunk + 1) / chunks;
    exchange(std::min(v0, k1), std::min(v1, k1));
    exchange(k2 + (std::max(v0, k1) - k1), k2 + (std::max(v1, k1) - k1));
  });
}

// The next panel, factorised while the rows below take the columns right of it (look-ahead).
template <class S>
struct NextPanel {
  const Lu<S>* lu;  // with the next panel's masks and one thread
  std::size_t k2;
  PanelSteps* ps;
  bool singular = false;
};

// The packed panel rows, kept from one panel to the next.
struct PackedPanel {
  std::unique_ptr<long double[]> values;
  std::size_t size = 0;
};

// The columns right of the panel k0..k1-1 take the panel's steps: first the panel's own rows,
// whose values are then packed (as pairs when they all fit), then the rows below. With `next`,
// the next panel (k1..k2-1) is factorised meanwhile: its columns take the steps first, then it is
// factorised on one thread while the others update the columns right of it; its exchanges of
// those columns and of the columns left of it wait until then, which changes no result, since
// each row's update reads only its own multipliers and the panel rows above k1.
template <class S>
void update_right_of_panel(const Lu<S>& lu, std::size_t k0, std::size_t k1, const PanelSteps& ps,
                           PackedPanel& packed, NextPanel<S>* next) {
  const Factorisation<S>& fz = lu.fz;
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
  const uint32_t pair_chunks =
      sharing > 1 ? balanced_chunks(pairs, 8, sharing) : std::max<uint32_t>(1, pairs / 16);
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
  const uint32_t row_chunks = sharing > 1
                                  ? balanced_chunks(row_pairs, 4, sharing)
                                  : std::max<uint32_t>(1, std::min<uint32_t>(row_pairs / 4, 64));
  const std::size_t whole_pairs = width / 2;
  auto update = [&](uint32_t chunk, std::size_t pair_begin, std::size_t pair_end, bool odd) {
    const PairChunk rows_here = pair_chunk(k1, un, row_pairs, row_chunks, chunk);
    const std::size_t i0 = rows_here.begin, i1 = rows_here.end;
    if (panel_pairs) {
      update_rows<S, Pairs>(fz, k0, c0, ps, pk, i0, i1, pair_begin, pair_end, odd);
    } else {
      update_rows<S, Extended>(fz, k0, c0, ps, pk, i0, i1, pair_begin, pair_end, odd);
    }
  };
  if (next == nullptr) {
    run_chunks(row_chunks, sharing, [&](uint32_t chunk) { update(chunk, 0, whole_pairs, true); });
    return;
  }
  // Look-ahead: the next panel's columns (in whole pairs) first; then one thread factorises it
  // while the others update the rest, and the exchanges of the rest follow.
  const std::size_t early = (next->k2 - k1 + 1) / 2;
  run_chunks(row_chunks, sharing, [&](uint32_t chunk) { update(chunk, 0, early, false); });
  run_chunks(row_chunks + 1, sharing, [&](uint32_t chunk) {
    if (chunk == 0) {
      next->singular = factorise_panel(*next->lu, k1, next->k2, *next->ps, true);
    } else {
      update(chunk - 1, early, whole_pairs, true);
    }
  });
  exchange_outside_panel(lu, k1, next->k2, sharing);
}

// Whether the next panel k1..k2-1 is factorised by the look-ahead: only when the rows below are
// shared, and the one thread's factorisation of the panel, about (k2 - k1)^2 / 2 multiply-subtract
// pairs for each row, takes no longer than the other threads' update of the columns right of it,
// k2 - k1 pairs for each row and column.
template <class S>
bool look_ahead_pays(const Lu<S>& lu, std::size_t k1, std::size_t k2) {
  const std::size_t un = lu.fz.n;
  if (lu.threads <= 1 || un - k1 < lu.threshold || k2 == un) return false;
  const std::size_t width = k2 - k1;
  return (un - k2) * 2 >= std::size_t{lu.threads - 1} * width * kLookAheadMargin;
}

// The factorisation of the n x n block at a (rows rowwidth values apart) on the storage S.
template <class S>
int32_t factorise(int32_t n, int32_t rowwidth, typename S::Value* a, int32_t* pivots,
                  const KernelSetup& setup) {
  assert(extended::arithmetic_is_set());
  if (n < 1 || rowwidth < 1) return kTermNoOrder;
  assert(rowwidth >= n);  // rows must not overlap
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<long double[]> norm(new long double[un]);
  std::unique_ptr<Mask[]> masks[2] = {std::unique_ptr<Mask[]>(new Mask[un]),
                                      std::unique_ptr<Mask[]>(new Mask[un])};
  const NumericTuning& tuning = setup.tuning;
  const Lu<S> lu{Factorisation<S>{un, w, a, masks[0].get()},
                 norm.get(),
                 pivots,
                 std::max<uint32_t>(tuning.parallel_threshold, 1),
                 step_threads(tuning, setup.processors),
                 tuning.pair_storage};
  const std::size_t block = std::clamp<std::size_t>(tuning.block_size, 1, kMaxPanel);

  bool singular = row_norms(lu);
  PackedPanel packed;
  PanelSteps ps, next_ps;
  bool factorised = false;  // the panel at k0 factorised by the look-ahead
  for (std::size_t k0 = 0, panel = 0; k0 < un; k0 += block, ++panel) {
    setup.progress(elimination_done(k0, un));
    const std::size_t k1 = std::min(un, k0 + block);
    // Each panel its own masks: the look-ahead builds the next panel's while this panel's are
    // still read.
    Lu<S> here = lu;
    here.fz.mask = masks[panel % 2].get();
    if (!factorised && factorise_panel(here, k0, k1, ps, false)) singular = true;
    factorised = false;
    if (k1 == un || ps.count == 0) continue;
    const std::size_t k2 = std::min(un, k1 + block);
    if (look_ahead_pays(lu, k1, k2)) {
      Lu<S> ahead = lu;
      ahead.fz.mask = masks[(panel + 1) % 2].get();
      ahead.threads = 1;
      NextPanel<S> next{&ahead, k2, &next_ps};
      update_right_of_panel(here, k0, k1, ps, packed, &next);
      if (next.singular) singular = true;
      std::swap(ps, next_ps);
      factorised = true;
    } else {
      update_right_of_panel<S>(here, k0, k1, ps, packed, nullptr);
    }
  }
  return singular ? kTermSingular : kTermDone;
}

}  // namespace

int32_t mdtgen(int32_t n, int32_t rowwidth, long double* a, int32_t* pivots,
               const KernelSetup& setup) {
  return factorise<lu_storage::Slots>(n, rowwidth, a, pivots, setup);
}

int32_t mdtgen_records(int32_t n, int32_t rowwidth, pair_storage::compact::Record* a,
                       int32_t* pivots, const KernelSetup& setup) {
  return factorise<lu_storage::Records>(n, rowwidth, a, pivots, setup);
}

}  // namespace gt::numeric::kernels
