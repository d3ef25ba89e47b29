// The elimination kernel behind RICERCA_SOLUZIONE, over a bare row-major array so that it can be
// measured and tuned apart from the run's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/progress.h"

namespace gt::numeric {

// Solves the n equations held in `ab` (n rows, `stride` >= n + 1 elements apart; coefficients
// in columns 0..n-1, right-hand sides in column n) by Gauss elimination with complete pivoting,
// in place. Fills c[0..n-1] with the column order and x[0..n-1] with the solution, x[i] being
// unknown i + 1. Clears the floating-point flags first and throws the matching RunError when an
// invalid operation, a division by zero or an overflow is raised by an elimination step or a
// back-substitution row.
//
// While it works, the entries of `ab` may be held as exact pairs of doubles
// (numeric/pair_storage.h); on return, normal or by a fault, every entry is back in its 80-bit
// form and holds what the plain order of the operations gives, bit for bit.
struct SolverStorage {
  // The first elimination step that ran with the 80-bit storage; n - 1 (or 0 when n < 2) when
  // every step ran with the pairs.
  uint32_t extended_from_step = 0;
};
// `progress`, if given, hears of the share of the work done after each step, from the calling
// thread only.
void solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                             long double* x, SolverStorage* storage = nullptr,
                             platform::Progress* progress = nullptr);

}  // namespace gt::numeric
