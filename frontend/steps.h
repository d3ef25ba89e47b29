// The front end's steps that show what the stages below compute: the determinant gate, the stop
// of the execution clock, the processor counts and the date line. Each draws on `con` through
// screens.h and leaves light grey in force as the run expects.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "runfacts/runfacts.h"
#include "runstate/run_state.h"

namespace gt::frontend {

// The determinant gate on the loaded coefficients: its heading, the scratch round trip, the echo
// question and echo, the determinant line and the verdict. The read-back coefficients T are
// kept and factorised in `work` (at least n * n values), which holds nothing afterwards.
// Returns only when the determinant is not zero; otherwise throws RunFinished{0} after the
// closing prompt.
void DETA(platform::Console& con, const runstate::LoadedData& data, runstate::Matrix& work);

// Stops the execution clock started at `STARTOROLOGIO` and shows the elapsed-time line; gives
// the stop's reading.
runfacts::ClockReading FINE_OROLOGIO(platform::Console& con, platform::Clock& clock,
                                     long double STARTOROLOGIO);

// The two processor-count lines; a failure to obtain a count shows its failure line in place of
// the lines not yet written, and the run goes on.
void NUMCPU(platform::Console& con);

// The date-and-time line: the calendar is read after the line's opening, the clock after the
// date; gives the fields read.
runfacts::ClockFields DATETIME(platform::Console& con, platform::Clock& clock);

}  // namespace gt::frontend
