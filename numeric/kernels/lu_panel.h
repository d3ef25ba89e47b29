// The panel kernels of the blocked LU factorisation (mdtgen): how a panel's steps are recorded,
// and how the delayed updates reach the rows below the panel and the panel's own rows.
//
// The blocked factorisation below delays the updates of the columns right of a panel and applies
// them a panel at a time, with each entry kept in a register across the panel's steps. Every
// entry still receives the same subtractions, each of a rounded product, in the order of the
// steps; a row whose multiplier is exactly 0 receives none for that step. The row exchanges
// move whole rows, so the multipliers and the delayed entries travel together.
//
// The kernels are templates on the storage of the matrix (lu_storage.h: 80-bit slots or 12-byte
// records), each entry read into a register and written back once its panel's steps are done;
// the packed panel rows are 80-bit values (or pairs) in either.
//
// Invariant: every entry receives the same roundings in the same order as the plain loop.
// Internal to the factorisation; header-only so that the kernels inline where they are used.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "numeric/kernels/lu_storage.h"
#include "numeric/kernels/pair_storage.h"

namespace gt::numeric::kernels::lu_panel {

using Mask = uint64_t;
constexpr uint32_t kMaxPanel = 64;

template <class S>
struct Factorisation {
  using Value = typename S::Value;
  std::size_t n = 0;
  std::size_t w = 0;
  Value* a = nullptr;
  // Bit s of mask[i]: row i has a non-zero multiplier for step k0 + s of the current panel.
  Mask* mask = nullptr;
  Value* row(std::size_t i) const { return a + i * w; }
};

// Steps of the panel as positions: t-th eliminated step is steps[t] (relative to k0).
struct PanelSteps {
  uint32_t count = 0;
  uint32_t steps[kMaxPanel];
  Mask all = 0;  // bits of the eliminated steps
};

// The multipliers of row i for the panel's eliminated steps that it takes part in, and the
// positions of those steps in the panel's list.
template <class S>
inline uint32_t gather_row(const typename S::Value* row, std::size_t k0, Mask mask,
                           const PanelSteps& ps, long double* m, uint32_t* pos) {
  uint32_t q = 0;
  for (uint32_t t = 0; t < ps.count; ++t) {
    const uint32_t s = ps.steps[t];
    if ((mask >> s) & 1U) {
      m[q] = S::get(row + k0 + s);
      pos[q] = t;
      ++q;
    }
  }
  return q;
}

// How the kernels below read the packed panel and the multipliers: 80-bit values, or exact
// pairs of doubles (pair_storage.h), which two 64-bit loads and an add bring in faster
// than one 80-bit load. The arithmetic is the same either way.
struct Extended {
  static long double get(const long double* p) { return *p; }
};
struct Pairs {
  static long double get(const long double* p) { return pair_storage::load(p); }
};

// Two rows that take part in every step of the panel, two columns at a time: four entries
// stay in registers across all the steps. The multipliers m0 and m1 are read by MForm from M.
template <class S, class UForm, class MForm, class M>
void update_pair_dense(typename S::Value* a0, typename S::Value* a1, const M* m0, const M* m1,
                       const long double* packed, uint32_t count, std::size_t j_begin,
                       std::size_t pairs) {
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::size_t j = j_begin + 2 * p;
    const long double* up = packed + p * 2 * count;
    long double x00 = S::get(a0 + j), x01 = S::get(a0 + j + 1);
    long double x10 = S::get(a1 + j), x11 = S::get(a1 + j + 1);
    for (uint32_t t = 0; t < count; ++t) {
      const long double u0 = UForm::get(up + 2 * t);
      const long double u1 = UForm::get(up + 2 * t + 1);
      const long double mult0 = MForm::get(m0 + t);
      const long double q00 = mult0 * u0;
      x00 = x00 - q00;
      const long double q01 = mult0 * u1;
      x01 = x01 - q01;
      const long double mult1 = MForm::get(m1 + t);
      const long double q10 = mult1 * u0;
      x10 = x10 - q10;
      const long double q11 = mult1 * u1;
      x11 = x11 - q11;
    }
    S::put(a0 + j, x00);
    S::put(a0 + j + 1, x01);
    S::put(a1 + j, x10);
    S::put(a1 + j + 1, x11);
  }
}

// One row with any set of steps (positions `pos` into the packed panel rows), two columns at a
// time.
template <class S, class UForm, class MForm>
void update_row(typename S::Value* a0, const long double* m, const uint32_t* pos, uint32_t q,
                const long double* packed, uint32_t count, std::size_t j_begin, std::size_t pairs) {
  if (q == 0) return;
  for (std::size_t p = 0; p < pairs; ++p) {
    const std::size_t j = j_begin + 2 * p;
    const long double* up = packed + p * 2 * count;
    long double x0 = S::get(a0 + j), x1 = S::get(a0 + j + 1);
    for (uint32_t t = 0; t < q; ++t) {
      const long double* u = up + 2 * pos[t];
      const long double mt = MForm::get(m + t);
      const long double q0 = mt * UForm::get(u);
      x0 = x0 - q0;
      const long double q1 = mt * UForm::get(u + 1);
      x1 = x1 - q1;
    }
    S::put(a0 + j, x0);
    S::put(a0 + j + 1, x1);
  }
}

// Exchanges two runs of stored values (slots or records) bit for bit, through the integer unit.
template <class Value>
inline void swap_values(Value* x, Value* y, std::size_t count) {
  unsigned char buffer[32 * sizeof(Value)];
  while (count > 0) {
    const std::size_t piece = std::min<std::size_t>(count, 32);
    const std::size_t bytes = piece * sizeof(Value);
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
inline bool multipliers_as_pairs(const long double* m, uint32_t count, long double* out) {
  if (!pair_storage::all_fit(m, count)) return false;
  for (uint32_t t = 0; t < count; ++t) pair_storage::store(out + t, m[t]);
  return true;
}

// Applies the panel's steps to rows i0..i1-1 (all below the panel) over the column pairs
// pair_begin..pair_end-1 counted from c0 (columns c0 + 2 * pair_begin on), and the last, odd
// column of c0..n-1 when `odd_column` is set. With UForm = Pairs the packed panel holds its whole
// column pairs as pairs (its last, odd column stays 80-bit), and each row's multipliers are read
// as pairs too when they all fit. Two dense rows read their multipliers where they stand when
// the storage allows (S::kValuesInPlace, or S::kTellsPairs and all of them pairs), else from a
// gathered copy.
template <class S, class UForm>
void update_rows(const Factorisation<S>& fz, std::size_t k0, std::size_t c0, const PanelSteps& ps,
                 const long double* packed, std::size_t i0, std::size_t i1, std::size_t pair_begin,
                 std::size_t pair_end, bool odd_column) {
  using Value = typename S::Value;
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
  for (std::size_t pc = pair_begin; pc < pair_end; pc += kColumnChunk / 2) {
    const std::size_t chunk = std::min(kColumnChunk / 2, pair_end - pc);
    const long double* pk = packed + pc * 2 * count;
    const std::size_t j = c0 + 2 * pc;
    std::size_t i = i0;
    for (; i < i1; ++i) {
      Value* r0 = fz.row(i);
      const Mask b0 = fz.mask[i];
      if (i + 1 < i1 && b0 == ps.all && fz.mask[i + 1] == ps.all) {
        Value* r1 = fz.row(i + 1);
        if constexpr (S::kTellsPairs) {
          if (identity && S::all_pairs(r0 + k0, count) && S::all_pairs(r1 + k0, count)) {
            update_pair_dense<S, UForm, typename S::PairsInPlace>(r0, r1, r0 + k0, r1 + k0, pk,
                                                                  count, j, chunk);
            ++i;
            continue;
          }
        }
        const long double* mp0 = m0;
        const long double* mp1 = m1;
        if (S::kValuesInPlace && identity) {
          mp0 = S::values_at(r0 + k0);
          mp1 = S::values_at(r1 + k0);
        } else {
          gather_row<S>(r0, k0, b0, ps, m0, pos0);
          gather_row<S>(r1, k0, b0, ps, m1, pos1);
        }
        if (pairs_panel && multipliers_as_pairs(mp0, count, mq0) &&
            multipliers_as_pairs(mp1, count, mq1)) {
          update_pair_dense<S, UForm, Pairs>(r0, r1, mq0, mq1, pk, count, j, chunk);
        } else {
          update_pair_dense<S, UForm, Extended>(r0, r1, mp0, mp1, pk, count, j, chunk);
        }
        ++i;
        continue;
      }
      const uint32_t q = gather_row<S>(r0, k0, b0, ps, m0, pos0);
      if (pairs_panel && multipliers_as_pairs(m0, q, mq0)) {
        update_row<S, UForm, Pairs>(r0, mq0, pos0, q, pk, count, j, chunk);
      } else {
        update_row<S, UForm, Extended>(r0, m0, pos0, q, pk, count, j, chunk);
      }
    }
  }
  if (odd_column && width % 2 == 1) {
    // The last column, left over from the pairs.
    const std::size_t j = n - 1;
    for (std::size_t i = i0; i < i1; ++i) {
      Value* r = fz.row(i);
      const uint32_t q = gather_row<S>(r, k0, fz.mask[i], ps, m0, pos0);
      if (q == 0) continue;
      long double x0 = S::get(r + j);
      for (uint32_t t = 0; t < q; ++t) {
        const long double prod = m0[t] * packed[pairs * 2 * count + 2 * pos0[t]];
        x0 = x0 - prod;
      }
      S::put(r + j, x0);
    }
  }
}

// Rows k0+1..k1-1 of the panel, over columns j0..j1-1 (right of the panel): each takes the steps
// of the rows above it within the panel, in order; then rows k0..k1-1 of those columns are
// packed, as 80-bit values, for the rows below, two columns and all steps together. When
// `outside` is given, it is set when a packed value of a whole column pair lies outside the pair
// range.
template <class S>
inline void finish_panel_rows(const Factorisation<S>& fz, std::size_t k0, std::size_t k1,
                              std::size_t c0, const PanelSteps& ps, long double* packed,
                              std::size_t j0, std::size_t j1, std::atomic<bool>* outside) {
  long double m[kMaxPanel];
  uint32_t pos[kMaxPanel];
  for (std::size_t i = k0 + 1; i < k1; ++i) {
    typename S::Value* r = fz.row(i);
    const uint32_t q = gather_row<S>(r, k0, fz.mask[i], ps, m, pos);
    if (q == 0) continue;
    for (std::size_t j = j0; j < j1; ++j) {
      long double x = S::get(r + j);
      for (uint32_t t = 0; t < q; ++t) {
        const long double prod = m[t] * S::get(fz.row(k0 + ps.steps[pos[t]]) + j);
        x = x - prod;
      }
      S::put(r + j, x);
    }
  }
  const uint32_t count = ps.count;
  for (std::size_t j = j0; j < j1; ++j) {
    const std::size_t jj = j - c0;
    long double* dst = packed + (jj / 2) * 2 * count + (jj % 2);
    for (uint32_t t = 0; t < count; ++t) dst[2 * t] = S::get(fz.row(k0 + ps.steps[t]) + j);
  }
  if (outside == nullptr) return;
  const std::size_t whole = (fz.n - c0) / 2 * 2;  // columns in whole pairs
  for (std::size_t j = j0; j < j1 && j - c0 < whole; ++j) {
    const std::size_t jj = j - c0;
    const long double* src = packed + (jj / 2) * 2 * count + (jj % 2);
    for (uint32_t t = 0; t < count; ++t) {
      if (!pair_storage::fits(src[2 * t])) {
        outside->store(true, std::memory_order_relaxed);
        return;
      }
    }
  }
}

}  // namespace gt::numeric::kernels::lu_panel
