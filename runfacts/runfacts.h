// Run facts: the execution clock around the solving, the processor counts and the date stamp.
#pragma once

#include "runstate/run_state.h"

namespace gt::runfacts {

// Day names by day of the week, 0 = Sunday.
extern const char* const NOMEGIORNO[7];

void INIZIO_OROLOGIO(runstate::RunState& run);  // starts the execution clock; writes nothing
void FINE_OROLOGIO(runstate::RunState& run);    // stops it and writes the elapsed-time line
void NUMCPU(runstate::RunState& run);           // writes the two processor-count lines
void DATETIME(runstate::RunState& run);         // writes the date-and-time line

// Seconds from STARTOROLOGIO to STOPOROLOGIO, the same value for the console and the report.
long double elapsed_seconds(const runstate::RunState& run);

// Read the local calendar / clock into the run's fields.
void read_local_date(runstate::RunState& run);
void read_local_time(runstate::RunState& run);

}  // namespace gt::runfacts
