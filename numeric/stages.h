// The numerical core's calls that a run makes: the determinant gate's two steps and the solver,
// and the memory they take. Both work from the loaded data, in the run's working block: the
// gate on the read-back T, the solver on its compact AB. They return values; the front end shows
// them. The arithmetic is done by the kernels (kernels/kernels.h).
#pragma once

#include <cstdint>
#include <span>

#include "numeric/kernels/value_records.h"
#include "platform/progress.h"
#include "runstate/run_state.h"

namespace gt::numeric {

// A value of the gate's T: a 12-byte record that tells its own form (kernels/value_records.h),
// read by kernels::records::get.
using TRecord = kernels::records::Record;

// The records that the working block holds, from its start: T takes its first n * n.
std::span<TRecord> gate_records(runstate::Matrix& block);

// The gate's first step: passes the loaded matrix's n x n coefficients once through an unnamed
// scratch file in the working folder and gives them back in T, as they come back from their
// default form: n * n records row-major (T must hold that many). `progress` (may be null) hears
// of the round trip. Any failure of the file or of the read-back throws RunError.
void scratch_round_trip(const runstate::LoadedData& data, std::span<TRecord> T,
                        platform::Progress* progress);

// The determinant of the gate: detgen's F, K and TERM, and DETERMINANTE = F * 8^K, composed only
// when TERM is kernels::kTermDone (0 otherwise).
struct GateDeterminant {
  long double F = 0.0L;
  int32_t K = 0;
  int32_t TERM = 0;
  long double DETERMINANTE = 0.0L;
};

// The gate's second step: the factorisation of the n x n records T in place (T is overwritten),
// shared between `threads` threads; n is at most INT32_MAX, as the load keeps it, and is the
// kernels' signed order from here on. An infinity or a NaN among them, or a fault of the
// factorisation, throws the run-time error. A determinant beyond the extended range composes
// to an infinity.
GateDeterminant gate_determinant(TRecord* T, uint32_t n, uint32_t threads,
                                 platform::Progress* progress);

// Solves the loaded system by Gauss elimination with complete pivoting; fills C and X. AB is
// the solver's compact working matrix, which it builds from the loaded matrix in the run's
// working block on the run's threads (each page first touched by the thread that fills it);
// when `final_AB` is not empty, AB as the elimination leaves it is written there in 80-bit
// form, n rows of n + 1. `progress` (may be null) hears of the share done. An infinity or a NaN
// among the loaded values, and arithmetic faults (invalid operation, division by zero,
// overflow), throw RunError.
void RICERCA_SOLUZIONE(runstate::RunState& run, platform::Progress* progress,
                       std::span<long double> final_AB = {});

// The memory that the gate takes for n equations besides the run's arrays, each part saturating
// at UINT64_MAX: T lives in the working block (runstate::solving_arrays_bytes counts it), and
// the solver takes nothing besides: it works in AB, C and X in place.
struct GateMemory {
  uint64_t scratch_text = 0;   // the scratch file's text, gone before the factorisation
  uint64_t factorisation = 0;  // detgen's work storage, while the determinant is computed
};
GateMemory gate_memory(uint32_t n);

}  // namespace gt::numeric
