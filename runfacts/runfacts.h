// Run facts: the execution clock around the solving, the processor counts and the date stamp.
#pragma once

#include "frontend/run_state.h"

namespace gt {

// Day names by day of the week, 0 = Sunday.
extern const char* const NOMEGIORNO[7];

void INIZIO_OROLOGIO(RunState& run);  // starts the execution clock; writes nothing
void FINE_OROLOGIO(RunState& run);    // stops it and writes the elapsed-time line
void NUMCPU(RunState& run);           // writes the two processor-count lines
void DATETIME(RunState& run);         // writes the date-and-time line

// Seconds from STARTOROLOGIO to STOPOROLOGIO, the same value for the console and the report.
long double elapsed_seconds(const RunState& run);

// Read the local calendar / clock into the run's fields.
void read_local_date(RunState& run);
void read_local_time(RunState& run);

}  // namespace gt
