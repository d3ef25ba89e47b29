// The console front end: the data-file dialogue and load, and the main sequence of a run.
#pragma once

#include <cstdint>

#include "runstate/run_state.h"

namespace gt::frontend {

// Largest width or number of decimals the text forms take, and the largest number of equations.
constexpr uint32_t kMaxPrintSetting = 32767;
constexpr uint32_t kMaxEquations = 2147483647;

// The load stage: asks for the data file until one opens, reads the output kind, the print
// settings, n and the augmented matrix into AB, sizes X and C, and clears the screen.
void LETTURA_DATI(runstate::RunState& run);

// Bytes that the run holds at its peak for n equations: every matrix and vector alive at once
// (AB, the loaded copy, the gate's read-back array and the factorisation's copy, the vectors).
uint64_t peak_memory_bytes(uint32_t n);

// The whole run, from the banner to the closing prompt. Ends by returning (status 0), by
// RunFinished from the determinant gate, or by RunError.
void run_program(runstate::RunState& run);

}  // namespace gt::frontend
