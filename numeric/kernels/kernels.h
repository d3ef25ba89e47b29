// The numeric kernels: the LU factorisation with scaled partial pivoting (mdtgen), the scaled
// determinant built on it (detgen) with the integer power that composes it, and the elimination
// with complete pivoting that solves a system. They take a plain view of a matrix (first
// element, order, row width) and never the run state, so that they can be measured, tuned and
// reused apart from a run. Every result is that of the plain loops, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/progress.h"

namespace gt::numeric::kernels {

// The matrix is row-major; element (i, j), counted from 1, lies (i-1)*rowwidth + (j-1)
// elements after `a`. Only the leading n x n block is read or written.

// mdtgen: factorises a in place (U on and above the diagonal, the multipliers of L below it).
//   n         order of the matrix
//   rowwidth  elements from the start of one row to the start of the next
//   a         first element; replaced by the factorisation
//   pivots    n entries: entry k holds the row exchanged with row k at step k (from 1)
//   term      1 done, 3 n < 1 or rowwidth < 1 (nothing written), 4 singular
//   progress  if given, hears of the share of the work done before each panel (from the
//             calling thread only)
void mdtgen(int32_t n, int32_t rowwidth, long double* a, int32_t* pivots, int32_t& term,
            platform::Progress* progress = nullptr);

// detgen: the determinant of a as f * 8^k; a is left unchanged.
//   n, rowwidth, a  as for mdtgen
//   f, k            the determinant f * 8^k; 0 and 0 for a singular matrix
//   term            1 done (singular matrices included), 3 n < 1 or rowwidth < 1
//   progress        as for mdtgen
// An arithmetic fault of the factorisation (invalid operation, division by zero, overflow)
// throws RunError before any scaling, as the solver's faults do.
void detgen(int32_t n, int32_t rowwidth, const long double* a, long double& f, int32_t& k,
            int32_t& term, platform::Progress* progress = nullptr);

// The share of an elimination's work done once `steps` of its n steps are: the work of a step
// goes as the square of what remains, so the whole as 1 - ((n - steps) / n)^3.
inline double elimination_done(std::size_t steps, std::size_t n) {
  if (n == 0 || steps >= n) return 1.0;
  const double left = static_cast<double>(n - steps) / static_cast<double>(n);
  return 1.0 - left * left * left;
}

// Bytes of work storage that detgen (with mdtgen inside it) takes for order n at its peak:
// the compact copy, the interchange record, the row norms and the factorisation's panel space.
// Saturates at UINT64_MAX.
uint64_t detgen_work_bytes(uint32_t n);

// intpower: base raised to exponent by repeated squaring; every product rounded.
long double intpower(long double base, int32_t exponent);

// Solves the n equations held in `ab` (n rows, `stride` >= n + 1 elements apart; coefficients
// in columns 0..n-1, right-hand sides in column n) by Gauss elimination with complete pivoting,
// in place. Fills c[0..n-1] with the column order and x[0..n-1] with the solution, x[i] being
// unknown i + 1. Clears the floating-point flags first and throws the matching RunError when an
// invalid operation, a division by zero or an overflow is raised by an elimination step or a
// back-substitution row.
//
// While it works, the entries of `ab` may be held as exact pairs of doubles
// (pair_storage.h); on return, normal or by a fault, every entry is back in its 80-bit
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

}  // namespace gt::numeric::kernels
