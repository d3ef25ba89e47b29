// Run facts as values: the execution clock around the solving, the processor counts and the
// calendar and clock fields of the date lines. Nothing here draws on the screen; the front end
// shows what these return.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "runstate/run_state.h"

namespace gt::runfacts {

// Day names by day of the week, 0 = Sunday.
extern const char* const NOMEGIORNO[7];

// Starts the execution clock: reads the local time into the run's clock fields and sets
// STARTOROLOGIO.
void INIZIO_OROLOGIO(runstate::RunState& run);
// Stops it: reads the local time into the clock fields, sets STOPOROLOGIO and gives the elapsed
// seconds (elapsed_seconds).
long double FINE_OROLOGIO(runstate::RunState& run);

// Seconds from STARTOROLOGIO to STOPOROLOGIO, the same value for the screen and the report; a
// stop before the start means that midnight was passed, and a day is added.
long double elapsed_seconds(const runstate::RunState& run);

// One processor count, or the failure of obtaining it: its class name and message.
struct CountReading {
  bool ok = false;
  uint32_t count = 0;
  std::string failure_class;  // set when !ok
  std::string failure_message;
};

// The logical and the physical processor counts, each obtained anew by its call; a failure of
// the system queries (or of memory) is returned, never thrown.
CountReading logical_count();
CountReading physical_count();

// Read the local calendar / clock into `fields`, once each.
void read_local_date(platform::Clock& clock, runstate::ClockFields& fields);
void read_local_time(platform::Clock& clock, runstate::ClockFields& fields);

// The calendar fields as the date lines of the screen and the report show them, without
// padding: "<day name> <day>/<month>/<year>".
void append_date(std::string& out, const runstate::ClockFields& fields);
// The clock fields as the date lines show them, without padding: "<hour>:<minute>:<second>".
void append_time(std::string& out, const runstate::ClockFields& fields);

}  // namespace gt::runfacts
