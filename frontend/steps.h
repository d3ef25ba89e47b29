// The front end's steps that show what the stages below compute: the determinant gate, the stop
// of the execution clock, the processor counts and the date line. Each draws through screens.h
// and leaves light grey in force as the run expects.
#pragma once

#include "runstate/run_state.h"

namespace gt::frontend {

// The determinant gate: its heading, the scratch round trip of the coefficients, the echo
// question and echo, the determinant line and the verdict. Returns only when the determinant is
// not zero; otherwise throws RunFinished{0} after the closing prompt.
void DETA(runstate::RunState& run);

// Stops the execution clock and shows the elapsed-time line.
void FINE_OROLOGIO(runstate::RunState& run);

// The two processor-count lines; a failure to obtain a count shows its failure line in place of
// the lines not yet written, and the run goes on.
void NUMCPU(runstate::RunState& run);

// The date-and-time line: the calendar is read after the line's opening, the clock after the
// date, into the run's clock fields.
void DATETIME(runstate::RunState& run);

}  // namespace gt::frontend
