// The steps of the elimination with complete pivoting (complete_pivoting.cpp drives them): the
// first pivot search, and the reduction of a stretch of rows below the pivot row, which also
// searches the next step's block as the new values are formed, in two forms: over 80-bit rows
// (complete_pivoting_extended.cpp) and over rows held as exact pairs of doubles
// (complete_pivoting_pairs.cpp, with its inner loop in x87 assembly where the build has it).
// Invariant: every entry receives the same roundings in the same order as the plain loops, and
// the pivot is the first of greatest magnitude met row by row (pivot_rule.h).
// Internal to the solver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/kernels/pivot_rule.h"

namespace gt::numeric::kernels::elimination {

// The entry of strictly greatest magnitude met first row by row in part of the search; W = 0
// means none.
struct Best {
  long double W = 0.0L;
  uint32_t U = 0;
  uint32_t V = 0;
};

// Folds the result of a later stretch of rows into `into`, as the row-by-row search would.
inline void take_later(Best& into, const Best& later) {
  if (outranks(later.W, into.W)) into = later;
}

// The pivot search of the first step over rows and columns 0..n-1 of 80-bit rows.
Best search_block(uint32_t n, const long double* ab, std::size_t stride);

// Reduces 80-bit rows r0..r1-1 with pivot row k and searches the new values of columns
// k+1..n-1 as they are formed.
Best reduce_rows(uint32_t n, long double* ab, std::size_t stride, uint32_t k, uint32_t r0,
                 uint32_t r1);

// The result of a stretch of rows reduced in the pair storage: rows from `extended_from` on
// hold 80-bit values (r1 when none does).
struct Stretch {
  Best best;
  uint32_t extended_from = 0;
};

// Reduces rows r0..r1-1 held as pairs with pivot row k (pairs too), after exchanging their
// columns k and `swap` (none when swap == k), the pivot row's exchange being already done. A new
// value outside the pair range turns its row, and every later row of the stretch, into 80-bit
// values (whole rows, exactly), and the step goes on with them in that form.
Stretch reduce_rows_pairs(uint32_t n, long double* ab, std::size_t stride, uint32_t k, uint32_t r0,
                          uint32_t r1, uint32_t swap);

// Whether the first `rows` rows of the matrix hold only values that fit the pair storage.
bool all_rows_fit(uint32_t rows, uint32_t width, const long double* ab, std::size_t stride);

// Rewrites rows r0..r1-1, `width` values each, from pairs to 80-bit values.
void rows_to_extended(uint32_t r0, uint32_t r1, uint32_t width, long double* ab,
                      std::size_t stride);

// Exchanges two whole 16-byte slots, whichever form they hold.
inline void swap_slots(long double* a, long double* b) {
  unsigned char t[sizeof(long double)];
  std::memcpy(t, a, sizeof t);
  std::memcpy(a, b, sizeof t);
  std::memcpy(b, t, sizeof t);
}

// Exchanges two 12-byte records of the compact storage, whichever form they hold.
template <class Record>
inline void swap_records(Record* a, Record* b) {
  unsigned char t[sizeof(Record)];
  std::memcpy(t, a, sizeof t);
  std::memcpy(a, b, sizeof t);
  std::memcpy(b, t, sizeof t);
}

}  // namespace gt::numeric::kernels::elimination
