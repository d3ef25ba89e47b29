// The numeric kernels: the LU factorisation with scaled partial pivoting (mdtgen), the scaled
// determinant built on it (detgen) with the integer power that composes it, and the elimination
// with complete pivoting that solves a system. They take a plain view of a matrix (first
// element, order, row width) and never the run state, so that they can be measured, tuned and
// reused apart from a run. Every result is that of the plain loops, bit for bit.
// Their arithmetic needs the x87 control word of extended/extended.h, which each entry asserts
// in debug builds.
//
// They throw nothing of their own: an arithmetic fault comes back as a Fault in the result (the
// caller decides what it means), and only an exhausted heap surfaces, as std::bad_alloc. They
// call nothing of the operating system but threads: the processor count, the progress
// indicator and the large-page hint come in with the call (KernelSetup).
#pragma once

#include <cstddef>
#include <cstdint>

#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/tuning.h"

namespace gt::numeric::kernels {

// Hears of the share of a computation done, 0 to 1, from the calling thread only, between
// steps; `call` may be null (nobody listens).
struct ProgressCallback {
  void (*call)(void* context, double done) = nullptr;
  void* context = nullptr;
  void operator()(double done) const {
    if (call != nullptr) call(context, done);
  }
};

// How one kernel call runs. Nothing here changes a result.
struct KernelSetup {
  NumericTuning tuning{};
  // The processors the call may spread over when tuning.threads is 0 (at least 1 is used).
  uint32_t processors = 1;
  ProgressCallback progress{};
  // A hint for a block of work storage about to be filled from end to end (large pages, say);
  // null for none. Must not throw.
  void (*advise_storage)(void* begin, std::size_t bytes) noexcept = nullptr;
};

// The matrix is row-major; element (i, j), counted from 1, lies (i-1)*rowwidth + (j-1)
// elements after `a`. Only the leading n x n block is read or written.

// The verdicts `term` of mdtgen and detgen, with the values the design gives them.
inline constexpr int32_t kTermDone = 1;      // the factorisation ran to its end
inline constexpr int32_t kTermNoOrder = 3;   // n < 1 or rowwidth < 1: nothing computed
inline constexpr int32_t kTermSingular = 4;  // mdtgen only: a zero row or a step with no pivot

// mdtgen: factorises a in place (U on and above the diagonal, the multipliers of L below it) and
// returns term: kTermDone, kTermNoOrder (nothing written) or kTermSingular.
//   n         order of the matrix
//   rowwidth  elements from the start of one row to the start of the next; at least n, so that
//             rows do not overlap (asserted in debug builds)
//   a         first element; replaced by the factorisation
//   pivots    n entries: entry k holds the row exchanged with row k at step k (from 1)
// The floating-point flags that the factorisation raises are left raised for the caller.
// setup.progress hears of the share of the work done before each panel. Its steps are those of
// mdtgen_records (compact_detgen.h), written once on either storage (mdtgen.cpp).
int32_t mdtgen(int32_t n, int32_t rowwidth, long double* a, int32_t* pivots,
               const KernelSetup& setup = {});

// The result of detgen: the determinant f * 8^k.
struct Determinant {
  // kTermDone (singular matrices included) or kTermNoOrder (f and k stay 0, nothing is
  // computed).
  int32_t term = 0;
  // A fault of the factorisation or of the scaling; term, f and k are then meaningless.
  Fault fault = Fault::None;
  long double f = 0.0L;  // 0 for a singular matrix
  int32_t k = 0;         // 0 for a singular matrix
};

// detgen: the determinant of a (n, rowwidth, a as for mdtgen); a is left unchanged, the
// factorisation working on a copy of its n x n block in 80-bit slots, rows n values apart. An
// arithmetic fault of the factorisation (invalid operation, division by zero, overflow) is returned
// before any scaling meets its result; an infinite pivot or product is an invalid operation.
Determinant detgen(int32_t n, int32_t rowwidth, const long double* a,
                   const KernelSetup& setup = {});

// detgen_in_place: the same determinant, bit for bit, with no copy: a is factorised where it
// stands and left as mdtgen leaves it (meaningless after a fault). As for mdtgen, rowwidth must
// be at least n.
Determinant detgen_in_place(int32_t n, int32_t rowwidth, long double* a,
                            const KernelSetup& setup = {});

// The share of an elimination's work done once `steps` of its n steps are: the work of a step
// goes as the square of what remains, so the whole as 1 - ((n - steps) / n)^3.
inline double elimination_done(std::size_t steps, std::size_t n) {
  if (n == 0 || steps >= n) return 1.0;
  const double left = static_cast<double>(n - steps) / static_cast<double>(n);
  return 1.0 - left * left * left;
}

// Bytes of work storage that detgen_in_place (with mdtgen inside it), and as much
// detgen_in_place_records (compact_detgen.h), takes for order n at its peak: the interchange
// record, the row norms and the factorisation's panel space; detgen takes its compact copy of n * n
// values besides. Saturates at UINT64_MAX.
uint64_t detgen_work_bytes(uint32_t n);

// intpower: base raised to exponent by repeated squaring; every product rounded.
long double intpower(long double base, int32_t exponent);

// The result of solve_complete_pivoting.
struct Solved {
  // The first of invalid operation, division by zero and overflow raised by an elimination step
  // or a back-substitution row; the solving stopped there.
  Fault fault = Fault::None;
  // The first elimination step that ran with the 80-bit storage; n - 1 (or 0 when n < 2) when
  // every step ran with the pairs.
  uint32_t extended_from_step = 0;
};

// Solves the n equations held in `ab` (n rows, `stride` >= n + 1 elements apart; coefficients
// in columns 0..n-1, right-hand sides in column n) by Gauss elimination with complete pivoting,
// in place. Fills c[0..n-1] with the column order and x[0..n-1] with the solution, x[i] being
// unknown i + 1. Clears the floating-point flags first.
//
// While it works, the entries of `ab` may be held as exact pairs of doubles
// (pair_storage.h); on return, with or without a fault, every entry is back in its 80-bit
// form and holds what the plain order of the operations gives, bit for bit.
// setup.progress hears of the share of the work done after each step.
Solved solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                               long double* x, const KernelSetup& setup = {});

}  // namespace gt::numeric::kernels
