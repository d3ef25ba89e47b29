// The two stages of the numerical core that a run calls: the determinant gate and the solver.
// Both work on the run state; the arithmetic is done by the kernels (kernels/kernels.h).
#pragma once

#include "runstate/run_state.h"

namespace gt::numeric {

// The determinant gate: shows the determinant of the coefficients of AB (passed once through
// an unnamed scratch file in the working folder) and returns only when it is not zero;
// otherwise throws RunFinished{0} after the closing prompt.
void DETA(runstate::RunState& run);

// Solves the system in AB by Gauss elimination with complete pivoting; fills C and X.
// Arithmetic faults (invalid operation, division by zero, overflow) throw RunError.
void RICERCA_SOLUZIONE(runstate::RunState& run);

}  // namespace gt::numeric
