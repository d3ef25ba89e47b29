#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "numeric/fp_faults.h"
#include "numeric/numeric.h"
#include "numeric/pair_storage.h"
#include "numeric/tuning.h"
#include "numeric/work_pool.h"
#include "platform/large_pages.h"
#include "text/run_error.h"

namespace gt::numeric {

namespace {

// The bounds of the scaled determinant, taken from their stored bytes so that they are the very
// same extended values on every compiler.
constexpr unsigned char kOgxBytes[10] = {0x33, 0x9E, 0xDF, 0xF9, 0x33,
                                         0xF3, 0x04, 0xB5, 0xE0, 0x1F};
constexpr unsigned char kBgxBytes[10] = {0x6C, 0x77, 0x75, 0x5C, 0x46,
                                         0x26, 0x9B, 0xEA, 0xFE, 0x5F};
constexpr unsigned char kMaxExpxBytes[4] = {0xB4, 0x0A, 0x00, 0x00};

struct ScaleBounds {
  long double OGX;
  long double BGX;
  int32_t MAXEXPX;
  long double step;  // 8^MAXEXPX, a power of two
};

const ScaleBounds& scale_bounds() {
  static const ScaleBounds bounds = [] {
    ScaleBounds b{};
    long double x = 0.0L;
    std::memcpy(&x, kOgxBytes, sizeof kOgxBytes);
    b.OGX = x;
    x = 0.0L;
    std::memcpy(&x, kBgxBytes, sizeof kBgxBytes);
    b.BGX = x;
    uint32_t e = 0;
    for (int i = 3; i >= 0; --i) e = (e << 8) | kMaxExpxBytes[i];
    b.MAXEXPX = static_cast<int32_t>(e);
    b.step = intpower(8.0L, b.MAXEXPX);
    return b;
  }();
  return bounds;
}

// Brings a non-zero x between OGX and BGX in magnitude, counting the scalings in k.
void bring_into_range(long double& x, int32_t& k, const ScaleBounds& b) {
  // An infinite value would never come into range; it can only stem from non-finite input.
  if (std::isinf(x)) throw invalid_operation();
  while (x != 0.0L && std::fabs(x) < b.OGX) {
    x = x * b.step;
    k -= b.MAXEXPX;
  }
  while (std::fabs(x) > b.BGX) {
    x = x / b.step;
    k += b.MAXEXPX;
  }
}

}  // namespace

// The blocked factorisation below delays the updates of the columns right of a panel and applies
// them a panel at a time, with each entry kept in a register across the panel's steps. Every
// entry still receives the same subtractions, each of a rounded product, in the order of the
// steps; a row whose multiplier is exactly 0 receives none for that step. The row exchanges
// move whole rows, so the multipliers and the delayed entries travel together.

namespace {

using Mask = uint64_t;
constexpr uint32_t kMaxPanel = 64;

struct Factorisation {
  std::size_t n = 0;
  std::size_t w = 0;
  long double* a = nullptr;
  // Bit s of mask[i]: row i has a non-zero multiplier for step k0 + s of the current panel.
  Mask* mask = nullptr;
  long double* row(std::size_t i) const { return a + i * w; }
};

// Steps of the panel as positions: t-th eliminated step is steps[t] (relative to k0).
struct PanelSteps {
  uint32_t count = 0;
  uint32_t steps[kMaxPanel];
  Mask all = 0;  // bits of the eliminated steps
};

// The multipliers of row i for the panel's eliminated steps that it takes part in, and the
// positions of those steps in the panel's list.
inline uint32_t gather_row(const long double* row, std::size_t k0, Mask mask, const PanelSteps& ps,
                           long double* m, uint32_t* pos) {
  uint32_t q = 0;
  for (uint32_t t = 0; t < ps.count; ++t) {
    const uint32_t s = ps.steps[t];
    if ((mask >> s) & 1U) {
      m[q] = row[k0 + s];
      pos[q] = t;
      ++q;
    }
  }
  return q;
}

// How the kernels below read the packed panel and the multipliers: 80-bit values, or exact
// pairs of doubles (numeric/pair_storage.h), which two 64-bit loads and an add bring in faster
// than one 80-bit load. The arithmetic is the same either way.
struct Extended {
  static long double get(const long double* p) { return *p; }
};
struct Pairs {
  static long double get(const long double* p) { return pair_storage::load(p); }
};

// Two rows that take part in every step of the panel, two columns at a time: four entries
// stay in registers across all the steps.
template <class UForm, class MForm>
void update_pair_dense(long double* a0, long double* a1, const long double* m0,
                       const long double* m1, const long double* packed, uint32_t count,
                       std::size_t j_begin, std::size_t pairs) {
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::size_t j = j_begin + 2 * p;
    const long double* up = packed + p * 2 * count;
    long double x00 = a0[j], x01 = a0[j + 1], x10 = a1[j], x11 = a1[j + 1];
    for (uint32_t t = 0; t < count; ++t) {
      const long double u0 = UForm::get(up + 2 * t);
      const long double u1 = UForm::get(up + 2 * t + 1);
      const long double p0 = MForm::get(m0 + t);
      const long double q00 = p0 * u0;
      x00 = x00 - q00;
      const long double q01 = p0 * u1;
      x01 = x01 - q01;
      const long double p1 = MForm::get(m1 + t);
      const long double q10 = p1 * u0;
      x10 = x10 - q10;
      const long double q11 = p1 * u1;
      x11 = x11 - q11;
    }
    a0[j] = x00;
    a0[j + 1] = x01;
    a1[j] = x10;
    a1[j + 1] = x11;
  }
}

// One row with any set of steps (positions `pos` into the packed panel rows), two columns at a
// time.
template <class UForm, class MForm>
void update_row(long double* a0, const long double* m, const uint32_t* pos, uint32_t q,
                const long double* packed, uint32_t count, std::size_t j_begin, std::size_t pairs) {
  if (q == 0) return;
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::size_t j = j_begin + 2 * p;
    const long double* up = packed + p * 2 * count;
    long double x0 = a0[j], x1 = a0[j + 1];
    for (uint32_t t = 0; t < q; ++t) {
      const long double* u = up + 2 * pos[t];
      const long double mt = MForm::get(m + t);
      const long double q0 = mt * UForm::get(u);
      x0 = x0 - q0;
      const long double q1 = mt * UForm::get(u + 1);
      x1 = x1 - q1;
    }
    a0[j] = x0;
    a0[j + 1] = x1;
  }
}

// Exchanges two runs of values bit for bit, through the integer unit.
void swap_values(long double* x, long double* y, std::size_t count) {
  unsigned char buffer[32 * sizeof(long double)];
  while (count > 0) {
    const std::size_t piece = std::min<std::size_t>(count, 32);
    const std::size_t bytes = piece * sizeof(long double);
    std::memcpy(buffer, x, bytes);
    std::memcpy(x, y, bytes);
    std::memcpy(y, buffer, bytes);
    x += piece;
    y += piece;
    count -= piece;
  }
}

// Columns handled per sweep of the rows, so that their packed panel rows stay in cache.
constexpr std::size_t kColumnChunk = 64;

// Copies `count` multipliers into `out` as pairs when all of them fit the pair range.
bool multipliers_as_pairs(const long double* m, uint32_t count, long double* out) {
  if (!pair_storage::all_fit(m, count)) return false;
  for (uint32_t t = 0; t < count; ++t) pair_storage::store(out + t, m[t]);
  return true;
}

// Applies the panel's steps to rows i0..i1-1 (all below the panel) over columns c0..n-1. With
// UForm = Pairs the packed panel holds its whole column pairs as pairs (its last, odd column
// stays 80-bit), and each row's multipliers are read as pairs too when they all fit.
template <class UForm>
void update_rows(const Factorisation& fz, std::size_t k0, std::size_t c0, const PanelSteps& ps,
                 const long double* packed, std::size_t i0, std::size_t i1) {
  const std::size_t n = fz.n;
  const std::size_t width = n - c0;
  const std::size_t pairs = width / 2;
  const uint32_t count = ps.count;
  long double m0[kMaxPanel], m1[kMaxPanel];
  long double mq0[kMaxPanel], mq1[kMaxPanel];
  uint32_t pos0[kMaxPanel], pos1[kMaxPanel];
  constexpr bool pairs_panel = std::is_same_v<UForm, Pairs>;
  // Every step of the panel eliminated: a dense row holds its multipliers side by side.
  const bool identity = count == 0 || ps.steps[count - 1] == count - 1;
  for (std::size_t pc = 0; pc < pairs; pc += kColumnChunk / 2) {
    const std::size_t chunk = std::min(kColumnChunk / 2, pairs - pc);
    const long double* pk = packed + pc * 2 * count;
    const std::size_t j = c0 + 2 * pc;
    std::size_t i = i0;
    for (; i < i1; ++i) {
      long double* r0 = fz.row(i);
      const Mask b0 = fz.mask[i];
      if (i + 1 < i1 && b0 == ps.all && fz.mask[i + 1] == ps.all) {
        long double* r1 = fz.row(i + 1);
        const long double* mp0 = r0 + k0;
        const long double* mp1 = r1 + k0;
        if (!identity) {
          gather_row(r0, k0, b0, ps, m0, pos0);
          gather_row(r1, k0, b0, ps, m1, pos1);
          mp0 = m0;
          mp1 = m1;
        }
        if (pairs_panel && multipliers_as_pairs(mp0, count, mq0) &&
            multipliers_as_pairs(mp1, count, mq1)) {
          update_pair_dense<UForm, Pairs>(r0, r1, mq0, mq1, pk, count, j, chunk);
        } else {
          update_pair_dense<UForm, Extended>(r0, r1, mp0, mp1, pk, count, j, chunk);
        }
        ++i;
        continue;
      }
      const uint32_t q = gather_row(r0, k0, b0, ps, m0, pos0);
      if (pairs_panel && multipliers_as_pairs(m0, q, mq0)) {
        update_row<UForm, Pairs>(r0, mq0, pos0, q, pk, count, j, chunk);
      } else {
        update_row<UForm, Extended>(r0, m0, pos0, q, pk, count, j, chunk);
      }
    }
  }
  if (width % 2 == 1) {
    // The last column, left over from the pairs.
    const std::size_t j = n - 1;
    for (std::size_t i = i0; i < i1; ++i) {
      long double* r = fz.row(i);
      const uint32_t q = gather_row(r, k0, fz.mask[i], ps, m0, pos0);
      if (q == 0) continue;
      long double x0 = r[j];
      for (uint32_t t = 0; t < q; ++t) {
        const long double prod = m0[t] * packed[pairs * 2 * count + 2 * pos0[t]];
        x0 = x0 - prod;
      }
      r[j] = x0;
    }
  }
}

// Rows k0+1..k1-1 of the panel, over columns j0..j1-1 (right of the panel): each takes the steps
// of the rows above it within the panel, in order; then rows k0..k1-1 of those columns are
// packed for the rows below, two columns and all steps together.
// When `outside` is given, it is set when a packed value of a whole column pair lies outside the
// pair range.
void finish_panel_rows(const Factorisation& fz, std::size_t k0, std::size_t k1, std::size_t c0,
                       const PanelSteps& ps, long double* packed, std::size_t j0, std::size_t j1,
                       std::atomic<bool>* outside) {
  long double m[kMaxPanel];
  uint32_t pos[kMaxPanel];
  for (std::size_t i = k0 + 1; i < k1; ++i) {
    long double* r = fz.row(i);
    const uint32_t q = gather_row(r, k0, fz.mask[i], ps, m, pos);
    if (q == 0) continue;
    for (std::size_t j = j0; j < j1; ++j) {
      long double x = r[j];
      for (uint32_t t = 0; t < q; ++t) {
        const long double prod = m[t] * fz.row(k0 + ps.steps[pos[t]])[j];
        x = x - prod;
      }
      r[j] = x;
    }
  }
  const uint32_t count = ps.count;
  for (std::size_t j = j0; j < j1; ++j) {
    const std::size_t jj = j - c0;
    long double* dst = packed + (jj / 2) * 2 * count + (jj % 2);
    for (uint32_t t = 0; t < count; ++t) dst[2 * t] = fz.row(k0 + ps.steps[t])[j];
  }
  if (outside == nullptr) return;
  const std::size_t whole = (fz.n - c0) / 2 * 2;  // columns in whole pairs
  for (std::size_t j = j0; j < j1 && j - c0 < whole; ++j) {
    for (uint32_t t = 0; t < count; ++t) {
      if (!pair_storage::fits(fz.row(k0 + ps.steps[t])[j])) {
        outside->store(true, std::memory_order_relaxed);
        return;
      }
    }
  }
}

}  // namespace

void mdtgen(int32_t n, int32_t rowwidth, long double* a, int32_t* pivots, int32_t& term,
            platform::Progress* progress) {
  if (n < 1 || rowwidth < 1) {
    term = 3;
    return;
  }
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<long double[]> norm(new long double[un]);
  std::unique_ptr<Mask[]> mask(new Mask[un]);
  bool singular = false;

  for (std::size_t i = 0; i < un; ++i) {
    pivots[i] = static_cast<int32_t>(i + 1);
    const long double* row = a + i * w;
    long double s = 0.0L;
    for (std::size_t j = 0; j < un; ++j) s = s + std::fabs(row[j]);
    norm[i] = s;
    if (s == 0.0L) singular = true;
  }

  const NumericTuning tuning = numeric_tuning();
  const std::size_t block = std::clamp<std::size_t>(tuning.block_size, 1, kMaxPanel);
  const uint32_t threads = numeric_threads();
  const std::size_t threshold = std::max<uint32_t>(tuning.parallel_threshold, 1);
  Factorisation fz{un, w, a, mask.get()};
  std::unique_ptr<long double[]> packed;
  std::size_t packed_size = 0;
  long double u[kMaxPanel];
  long double m[kMaxPanel];
  uint32_t pos[kMaxPanel];

  for (std::size_t k0 = 0; k0 < un; k0 += block) {
    if (progress != nullptr) progress->update(elimination_done(k0, un));
    const std::size_t k1 = std::min(un, k0 + block);
    PanelSteps ps;
    for (std::size_t i = k0; i < un; ++i) mask[i] = 0;

    for (std::size_t k = k0; k < k1; ++k) {
      // Column k takes the panel's earlier steps: first the rows above k, in order, since each
      // uses the finished entries of the rows above it; then the rows from k down.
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
                const long double p0 = mr[t] * ut;
                x0 = x0 - p0;
                const long double p1 = mr1[t] * ut;
                x1 = x1 - p1;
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
      if (ps.count > 0) {
        const std::size_t rows = un - k;
        if (rows >= threshold && threads > 1 && rows >= 64) {
          const uint32_t row_pairs = static_cast<uint32_t>((rows + 1) / 2);
          const uint32_t chunks = std::max<uint32_t>(1, std::min<uint32_t>(row_pairs / 16, 64));
          run_chunks(chunks, threads, [&](uint32_t chunk) {
            const std::size_t i0 = k + 2 * std::size_t{chunk_begin(row_pairs, chunks, chunk)};
            const std::size_t i1 =
                std::min(un, k + 2 * std::size_t{chunk_begin(row_pairs, chunks, chunk + 1)});
            column_rows(i0, i1);
          });
        } else {
          column_rows(k, un);
        }
      }

      // Scaled partial pivoting: the row whose entry is largest relative to its norm; ties go
      // to the lowest row, and a zero quotient never qualifies.
      long double best = 0.0L;
      std::size_t p = k;
      for (std::size_t i = k; i < un; ++i) {
        const long double* r = fz.row(i);
        if (norm[i] == 0.0L) continue;
        const long double quotient = std::fabs(r[k]) / norm[i];
        if (quotient > best) {
          best = quotient;
          p = i;
        }
      }
      if (best == 0.0L) {
        singular = true;
        continue;
      }
      long double* rowk = fz.row(k);
      if (p != k) {
        swap_values(fz.row(p), rowk, un);
        pivots[k] = static_cast<int32_t>(p + 1);
        norm[p] = norm[k];
        std::swap(mask[p], mask[k]);
      }
      const long double pivot = rowk[k];
      const uint32_t s = static_cast<uint32_t>(k - k0);
      for (std::size_t i = k + 1; i < un; ++i) {
        long double* r = fz.row(i);
        const long double mi = r[k] / pivot;
        r[k] = mi;
        if (mi != 0.0L) mask[i] |= Mask{1} << s;
      }
      ps.steps[ps.count++] = s;
      ps.all |= Mask{1} << s;
    }

    // The columns right of the panel take the panel's steps.
    if (k1 >= un || ps.count == 0) continue;
    const std::size_t c0 = k1;
    const std::size_t width = un - c0;
    const std::size_t need = (width + 1) / 2 * 2 * ps.count;
    if (need > packed_size) {
      packed.reset(new long double[need]);
      packed_size = need;
    }
    long double* pk = packed.get();
    const std::size_t below = un - k1;
    const uint32_t sharing = un - k0 >= threshold ? threads : 1;
    // Split by column pairs for the panel rows, by rows for the rows below; each entry is
    // handled by one thread only, in the same order as alone.
    const uint32_t pairs = static_cast<uint32_t>((width + 1) / 2);
    const uint32_t pair_chunks = std::max<uint32_t>(1, pairs / 16);
    std::atomic<bool> outside{false};
    run_chunks(pair_chunks, sharing, [&](uint32_t chunk) {
      const std::size_t j0 = c0 + 2 * std::size_t{chunk_begin(pairs, pair_chunks, chunk)};
      const std::size_t j1 =
          std::min(un, c0 + 2 * std::size_t{chunk_begin(pairs, pair_chunks, chunk + 1)});
      finish_panel_rows(fz, k0, k1, c0, ps, pk, j0, j1, tuning.pair_storage ? &outside : nullptr);
    });
    // The packed panel as pairs when all its values of whole column pairs fit.
    const bool panel_pairs = tuning.pair_storage && !outside.load(std::memory_order_relaxed);
    if (panel_pairs) {
      const uint32_t whole = static_cast<uint32_t>(width / 2);
      run_chunks(pair_chunks, sharing, [&](uint32_t chunk) {
        const std::size_t p0 = std::min(whole, chunk_begin(pairs, pair_chunks, chunk));
        const std::size_t p1 = std::min(whole, chunk_begin(pairs, pair_chunks, chunk + 1));
        pair_storage::to_pairs(pk + p0 * 2 * ps.count, (p1 - p0) * 2 * ps.count);
      });
    }
    if (below == 0) continue;
    // Chunks of an even number of rows keep the rows in pairs.
    const uint32_t row_pairs = static_cast<uint32_t>((below + 1) / 2);
    const uint32_t row_chunks = std::max<uint32_t>(1, std::min<uint32_t>(row_pairs / 4, 64));
    run_chunks(row_chunks, sharing, [&](uint32_t chunk) {
      const std::size_t i0 = k1 + 2 * std::size_t{chunk_begin(row_pairs, row_chunks, chunk)};
      const std::size_t i1 =
          std::min(un, k1 + 2 * std::size_t{chunk_begin(row_pairs, row_chunks, chunk + 1)});
      if (panel_pairs) {
        update_rows<Pairs>(fz, k0, c0, ps, pk, i0, i1);
      } else {
        update_rows<Extended>(fz, k0, c0, ps, pk, i0, i1);
      }
    });
  }
  term = singular ? 4 : 1;
}

uint64_t detgen_work_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide rows = n;
  const wide real = sizeof(long double);
  const wide copy = rows * rows * real + rows * sizeof(int32_t);
  const wide factorisation = rows * (real + sizeof(Mask)) + (rows + 1) / 2 * 2 * kMaxPanel * real;
  const wide total = copy + factorisation;
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

void detgen(int32_t n, int32_t rowwidth, const long double* a, long double& f, int32_t& k,
            int32_t& term, platform::Progress* progress) {
  if (n < 1 || rowwidth < 1) {
    term = 3;
    return;
  }
  const ScaleBounds& b = scale_bounds();
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<int32_t[]> record(new int32_t[un]);
  std::unique_ptr<long double[]> work(new long double[un * un]);
  platform::advise_large_pages(work.get(), un * un * sizeof(long double));
  for (std::size_t i = 0; i < un; ++i)
    std::memcpy(&work[i * un], a + i * w, un * sizeof(long double));

  // A fault of the factorisation ends the run here, before the scaling below meets its result.
  int32_t t = 0;
  clear_fp_faults();
  mdtgen(n, n, work.get(), record.get(), t, progress);
  throw_on_fp_faults();

  if (t != 1) {
    f = 0.0L;
    k = 0;
    term = 1;
    return;
  }
  long double ff = 1.0L;
  int32_t kk = 0;
  for (std::size_t d = 0; d < un && ff != 0.0L; ++d) {
    long double x = work[d * un + d];
    bring_into_range(x, kk, b);
    ff = ff * x;
    if (record[d] != static_cast<int32_t>(d + 1)) ff = -ff;
    bring_into_range(ff, kk, b);
  }
  f = ff;
  k = kk;
  term = 1;
}

long double intpower(long double base, int32_t exponent) {
  if (base == 0.0L && exponent == 0) return 1.0L;
  if (exponent < 0) base = 1.0L / base;
  int64_t e = exponent < 0 ? -static_cast<int64_t>(exponent) : exponent;
  long double result = 1.0L;
  while (e > 0) {
    while ((e & 1) == 0) {
      e >>= 1;
      base = base * base;
    }
    e -= 1;
    result = result * base;
  }
  return result;
}

}  // namespace gt::numeric
