// The elimination kernel behind RICERCA_SOLUZIONE, over a bare row-major array so that it can be
// measured and tuned apart from the run's state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gt::numeric {

// Solves the n equations held in `ab` (n rows, `stride` >= n + 1 elements apart; coefficients
// in columns 0..n-1, right-hand sides in column n) by Gauss elimination with complete pivoting,
// in place. Fills c[0..n-1] with the column order and x[0..n-1] with the solution, x[i] being
// unknown i + 1. Clears the floating-point flags first and throws the matching RunError when an
// invalid operation, a division by zero or an overflow is raised by an elimination step or a
// back-substitution row.
void solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                             long double* x);

}  // namespace gt::numeric
