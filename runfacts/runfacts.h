// Run facts as values: the execution clock around the solving, the processor counts and the
// calendar and clock fields of the date lines. Nothing here draws on the screen; the front end
// shows what these return.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace gt::runfacts {

// Day names by day of the week, 0 = Sunday.
extern const char* const NOMEGIORNO[7];

// The calendar and clock fields of one reading of the local calendar and clock, as the date
// lines show them. Each reading fills the fields it reads and leaves the others as they were.
struct ClockFields {
  uint16_t ANNO = 0, MESE = 0, GIORNO = 0, GIORNO_SETTIMANA = 0;
  uint16_t ORA = 0, MINUTI = 0, SECONDI = 0, CENT_SECONDI = 0;
};

// One reading of the execution clock: the clock fields read and the time of day they make, in
// seconds since midnight (STARTOROLOGIO at the start, STOPOROLOGIO at the stop).
struct ClockReading {
  ClockFields fields;
  long double seconds = 0.0L;
};

// Starts the execution clock: reads the local time once; its seconds are STARTOROLOGIO.
ClockReading INIZIO_OROLOGIO(platform::Clock& clock);
// Stops it: reads the local time once; its seconds are STOPOROLOGIO.
ClockReading FINE_OROLOGIO(platform::Clock& clock);

// Seconds from STARTOROLOGIO to STOPOROLOGIO, the same value for the screen and the report; a
// stop before the start means that midnight was passed, and a day is added.
long double elapsed_seconds(long double STARTOROLOGIO, long double STOPOROLOGIO);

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
void read_local_date(platform::Clock& clock, ClockFields& fields);
void read_local_time(platform::Clock& clock, ClockFields& fields);

// The calendar fields as the date lines of the screen and the report show them, without
// padding: "<day name> <day>/<month>/<year>".
void append_date(std::string& out, const ClockFields& fields);
// The clock fields as the date lines show them, without padding: "<hour>:<minute>:<second>".
void append_time(std::string& out, const ClockFields& fields);

}  // namespace gt::runfacts
