// The elimination with complete pivoting in the compact storage (compact_solver.h). The driver is
// that of complete_pivoting.cpp: each step exchanges the pivot into place, then reduces the rows
// below it and searches the next pivot as the new values are formed, long steps cut into
// stretches of whole rows shared with the work pool and their searches folded in row order.
// Each row has its form, pairs or 80-bit values. Rows of pairs below a pivot row of pairs go
// through the pair loops (x87/pair_rows.h) three or two at a time; a value that leaves the
// window turns its row alone to the 80-bit form (every record rewritten exactly) and the row
// goes on in that form. Two rows exchanged are first given the same form. Invariant: every entry
// receives the same roundings in the same order as the plain loops, whatever its form, and the
// pivot is the first of greatest magnitude met row by row (pivot_rule.h).
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "extended/extended.h"
#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/complete_pivoting_steps.h"
#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/x87/pair_rows.h"
#include "workpool/work_pool.h"

namespace gt::numeric::kernels {

using workpool::chunk_begin;
using workpool::PairChunk;
using workpool::run_chunks;
using workpool::unit_chunk;

namespace {

namespace cs = pair_storage::compact;
using elimination::Best;
using elimination::take_later;

constexpr uint32_t kMaxChunks = 256;
// As in complete_pivoting.cpp: whole units of six rows in every shared chunk but the last.
constexpr uint32_t kRowUnit = 6;
// A shared step is cut into up to this many chunks a thread, taken in turn, so that a thread
// that the system holds back, or that meets slower memory, leaves the others only a small chunk
// to wait for at the step's end (with 64 chunks in all, 15 threads took four or five each).
constexpr uint32_t kChunksPerThread = 16;

std::size_t row_bytes(uint32_t n) { return (std::size_t{12} * (n + 1) + 15) / 16 * 16; }

// The working matrix: rows of records and each row's form.
struct Work {
  unsigned char* base;
  std::size_t bytes;  // from one row to the next
  uint8_t* extended;  // per row: 1 when it holds 80-bit values
  Record* row(uint32_t r) const { return reinterpret_cast<Record*>(base + r * bytes); }
};

inline long double load(const Record* r, bool extended) {
  return extended ? cs::load_extended(r) : cs::load(r);
}

// Turns row r, all of whose records hold pairs, to the 80-bit form.
void turn(const Work& w, uint32_t r, uint32_t n) {
  cs::to_extended(w.row(r), n + 1);
  w.extended[r] = 1;
}

// Row r from column `from` on, one value at a time in its own form, with pivot row k: the
// coefficient columns searched (W and V carry the search over the columns before `from`), then
// column n. A value of a row of pairs that leaves the window turns the row first.
void finish_row(const Work& w, uint32_t n, uint32_t k, uint32_t r, long double P, uint32_t from,
                long double& W, uint32_t& V) {
  const Record* rowk = w.row(k);
  const bool pivot_extended = w.extended[k] != 0;
  Record* row = w.row(r);
  for (uint32_t col = from; col <= n; ++col) {
    const long double product = P * load(rowk + col, pivot_extended);
    const long double value = load(row + col, w.extended[r] != 0) - product;
    if (col < n) {
      const long double m = __builtin_fabsl(value);
      if (outranks(m, W)) {
        W = m;
        V = col;
      }
    }
    if (w.extended[r] == 0 && !cs::fits(value)) turn(w, r, n);
    if (w.extended[r] != 0)
      cs::store_extended(row + col, value);
    else
      cs::store(row + col, value);
  }
}

// Reduces rows r0..r1-1 with pivot row k, after exchanging their columns k and `swap` (none when
// swap == k), and searches the new values of columns k+1..n-1.
Best reduce_rows(const Work& w, uint32_t n, uint32_t k, uint32_t r0, uint32_t r1, uint32_t swap) {
  if (swap != k)
    for (uint32_t r = r0; r < r1; ++r) elimination::swap_records(w.row(r) + swap, w.row(r) + k);
  const Record* rowk = w.row(k);
  const bool pivot_pairs = w.extended[k] == 0;
  const long double pivot = load(rowk + k, !pivot_pairs);
  const uint32_t next = k + 1;
  // No new value of the coefficient columns can reach 2 |pivot| (see x87::pair_rows_bounded).
  const bool bounded = pivot != 0.0L && __builtin_fabsl(pivot) < cs::kBeyond / 2;
  Best best;
  auto multiplier = [&](uint32_t r) { return load(w.row(r) + k, w.extended[r] != 0) / pivot; };
  // The rows of pairs from r on, before the next row in 80-bit form, at most `most`.
  auto pairs_from = [&](uint32_t r, uint32_t most) {
    uint32_t count = 0;
    while (pivot_pairs && count < most && r + count < r1 && w.extended[r + count] == 0) ++count;
    return count;
  };
  // The end of a group of rows whose columns before `col` the loops have reduced: column n
  // stored as pairs when every value of the group fits, else each row finished alone.
  auto finish_group = [&](const uint32_t* rows, int count, const long double* mult,
                          long double* max, uint32_t* maxcol, uint32_t col) {
    if (col == n) {
      const long double u = cs::load(rowk + n);
      long double v[3];
      bool fit = true;
      for (int j = 0; j < count; ++j) {
        const long double product = mult[j] * u;
        v[j] = cs::load(w.row(rows[j]) + n) - product;
        fit = fit && cs::fits(v[j]);
      }
      if (fit) {
        for (int j = 0; j < count; ++j) {
          cs::store(w.row(rows[j]) + n, v[j]);
          take_later(best, Best{max[j], rows[j], maxcol[j]});
        }
        return;
      }
    }
    for (int j = 0; j < count; ++j) {
      finish_row(w, n, k, rows[j], mult[j], col, max[j], maxcol[j]);
      take_later(best, Best{max[j], rows[j], maxcol[j]});
    }
  };
  uint32_t r = r0;
  while (r < r1) {
    const uint32_t run = pairs_from(r, 5);
    // Three rows in a bounded step, but four as two pairs, so that a row is left alone only
    // before a row in 80-bit form or at the end of the stretch.
    if (bounded && run >= 3 && run != 4) {
      const uint32_t rows[3] = {r, r + 1, r + 2};
      long double mult[3] = {multiplier(r), multiplier(r + 1), multiplier(r + 2)};
      long double max[3] = {0.0L, 0.0L, 0.0L};
      uint32_t maxcol[3] = {0, 0, 0};
      const uint32_t col = chosen::three_rows_bounded(rowk, w.row(r), w.row(r + 1), w.row(r + 2),
                                                      next, n, mult, max, maxcol);
      finish_group(rows, 3, mult, max, maxcol, col);
      r += 3;
    } else if (run >= 2) {
      const uint32_t rows[2] = {r, r + 1};
      long double mult[2] = {multiplier(r), multiplier(r + 1)};
      long double max[2] = {0.0L, 0.0L};
      uint32_t maxcol[2] = {0, 0};
      const uint32_t col =
          bounded ? chosen::pair_rows_bounded(rowk, w.row(r), w.row(r + 1), next, n, mult[0],
                                              mult[1], max[0], max[1], maxcol[0], maxcol[1])
                  : chosen::pair_rows(rowk, w.row(r), w.row(r + 1), next, n, mult[0], mult[1],
                                      max[0], max[1], maxcol[0], maxcol[1]);
      finish_group(rows, 2, mult, max, maxcol, col);
      r += 2;
    } else {
      long double W = 0.0L;
      uint32_t V = 0;
      finish_row(w, n, k, r, multiplier(r), next, W, V);
      take_later(best, Best{W, r, V});
      ++r;
    }
  }
  return best;
}

// Writes the working matrix into `out` in 80-bit form, the six bytes after each value cleared.
void write_final(const Work& w, uint32_t n, long double* out, std::size_t stride) {
  for (uint32_t r = 0; r < n; ++r) {
    const Record* row = w.row(r);
    const bool ext = w.extended[r] != 0;
    for (uint32_t col = 0; col <= n; ++col) {
      const long double x = load(row + col, ext);
      unsigned char bytes[sizeof(long double)] = {};
      std::memcpy(bytes, &x, extended::kBytes);
      std::memcpy(out + r * stride + col, bytes, sizeof bytes);
    }
  }
}

}  // namespace

uint64_t solver_work_bytes(uint32_t n) {
  const uint64_t bytes = (uint64_t{12} * (uint64_t{n} + 1) + 15) / 16 * 16;
  if (n != 0 && bytes > UINT64_MAX / n) return UINT64_MAX;
  return bytes * n;
}

Solved solve_compact(uint32_t n, const extended::Packed* loaded, std::size_t stride, void* work,
                     long double* c, long double* x, const KernelSetup& setup,
                     long double* final_ab, std::size_t final_stride) {
  assert(extended::arithmetic_is_set());
  Solved solved;
  for (uint32_t p = 0; p < n; ++p) c[p] = static_cast<long double>(p);
  solved.extended_from_step = n >= 2 ? n - 1 : 0;
  clear_fp_faults();
  if (n == 0) return solved;

  const NumericTuning& tuning = setup.tuning;
  const uint32_t threads = step_threads(tuning, setup.processors);
  const uint32_t threshold = std::max<uint32_t>(tuning.parallel_threshold, 1);
  std::vector<uint8_t> forms(n, 0);
  std::vector<uint32_t> unknown(n);  // the column order as integers, for the back substitution
  const Work w{static_cast<unsigned char*>(work), row_bytes(n), forms.data()};
  if (setup.advise_storage != nullptr) setup.advise_storage(work, solver_work_bytes(n));

  // The working matrix built on the threads that will reduce its rows, and the first pivot
  // searched as each row is read.
  const bool pairs = tuning.pair_storage;
  const bool shared_build = n >= threshold && threads > 1;
  const uint32_t build_chunks = shared_build ? std::min(n / 8 + 1, kMaxChunks) : 1;
  Best partial[kMaxChunks];
  run_chunks(build_chunks, shared_build ? threads : 1, [&](uint32_t chunk) {
    Best best;
    const uint32_t end = chunk_begin(n, build_chunks, chunk + 1);
    for (uint32_t r = chunk_begin(n, build_chunks, chunk); r < end; ++r) {
      const extended::Packed* in = loaded + r * stride;
      Record* row = w.row(r);
      bool fit = pairs;
      for (uint32_t col = 0; col <= n && fit; ++col) fit = cs::fits(extended::unpack(in[col]));
      w.extended[r] = fit ? 0 : 1;
      for (uint32_t col = 0; col <= n; ++col) {
        const long double v = extended::unpack(in[col]);
        if (fit)
          cs::store(row + col, v);
        else
          cs::store_extended(row + col, v);
        const long double m = __builtin_fabsl(v);
        if (col < n && outranks(m, best.W)) best = Best{m, r, col};
      }
    }
    partial[chunk] = best;
  });
  Best found;
  for (uint32_t chunk = 0; chunk < build_chunks; ++chunk) take_later(found, partial[chunk]);
  bool any_extended = false;
  for (uint32_t r = 0; r < n && !any_extended; ++r) any_extended = w.extended[r] != 0;
  if (any_extended || n < 2) solved.extended_from_step = 0;

  uint32_t U = 0, V = 0;
  if (n >= 2 && found.W != 0.0L) {
    U = found.U;
    V = found.V;
  }
  auto finish = [&] {
    if (final_ab != nullptr) write_final(w, n, final_ab, final_stride);
  };
  for (uint32_t k = 0; k + 1 < n; ++k) {
    if (found.W == 0.0L) {
      U = k;
      V = k;
    }
    if (U != k) {
      // Both rows in one form, then their records from column k on exchanged whole.
      if (w.extended[U] != w.extended[k]) turn(w, w.extended[U] ? k : U, n);
      Record* rowu = w.row(U);
      Record* rowk = w.row(k);
      unsigned char buffer[32 * sizeof(Record)];
      for (uint32_t c0 = k; c0 <= n; c0 += 32) {
        const std::size_t bytes = std::min<uint32_t>(32, n + 1 - c0) * sizeof(Record);
        std::memcpy(buffer, rowu + c0, bytes);
        std::memcpy(rowu + c0, rowk + c0, bytes);
        std::memcpy(rowk + c0, buffer, bytes);
      }
    }
    if (V != k) {
      elimination::swap_records(w.row(k) + V, w.row(k) + k);
      std::swap(c[V], c[k]);
    }
    const uint32_t rows = n - (k + 1);
    const bool shared = rows >= threshold && threads > 1;
    const uint32_t units = (rows + kRowUnit - 1) / kRowUnit;
    const uint32_t chunks =
        shared ? std::max<uint32_t>(
                     1, std::min({units * kRowUnit / 8, threads * kChunksPerThread, kMaxChunks}))
               : 1;
    run_chunks(chunks, shared ? threads : 1, [&](uint32_t chunk) {
      // The rows above the pivot row exchange their columns within the chunks too.
      if (V != k) {
        const uint32_t above_end = chunk_begin(k, chunks, chunk + 1);
        for (uint32_t r = chunk_begin(k, chunks, chunk); r < above_end; ++r)
          elimination::swap_records(w.row(r) + V, w.row(r) + k);
      }
      const PairChunk here = unit_chunk(k + 1, n, units, kRowUnit, chunks, chunk);
      partial[chunk] = reduce_rows(w, n, k, static_cast<uint32_t>(here.begin),
                                   static_cast<uint32_t>(here.end), V);
    });
    found = Best{};
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) take_later(found, partial[chunk]);
    if (found.W != 0.0L) {
      U = found.U;
      V = found.V;
    }
    if (!any_extended) {
      for (uint32_t r = 0; r < n && !any_extended; ++r) any_extended = w.extended[r] != 0;
      if (any_extended) solved.extended_from_step = k;
    }
    solved.fault = raised_fault();
    if (solved.fault != Fault::None) {
      finish();
      return solved;
    }
    setup.progress(elimination_done(k + 1, n));
  }
  finish();

  // Back substitution through the column order: the value found in column r belongs to
  // unknown C[r]. The order is read as integers once, not once a product: a conversion of a long
  // double to an integer costs two changes of the control word, and this loop runs on one thread.
  for (uint32_t col = 0; col < n; ++col) unknown[col] = static_cast<uint32_t>(c[col]);
  for (uint32_t r = n; r-- > 0;) {
    const Record* row = w.row(r);
    const bool ext = w.extended[r] != 0;
    long double P = load(row + n, ext);
    for (uint32_t col = r + 1; col < n; ++col) {
      const long double product = load(row + col, ext) * x[unknown[col]];
      P = P - product;
    }
    x[unknown[r]] = P / load(row + r, ext);
    solved.fault = raised_fault();
    if (solved.fault != Fault::None) return solved;
  }
  return solved;
}

}  // namespace gt::numeric::kernels
