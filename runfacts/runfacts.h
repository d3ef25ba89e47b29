// Run facts: the execution clock around the solving, the processor counts and the date stamp.
#pragma once

#include <string>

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

// The calendar fields as the date lines of the console and the report show them, without
// padding: "<day name> <day>/<month>/<year>".
void append_date(std::string& out, const runstate::RunState& run);
// The clock fields as the date lines show them, without padding: "<hour>:<minute>:<second>".
void append_time(std::string& out, const runstate::RunState& run);

}  // namespace gt::runfacts
