// The execution clock around the solving: the time of day read at its start and its stop, and
// the elapsed time between them. The readings hold only the time of day, so a stop before the
// start means that midnight was passed.
#include <cstdint>

#include "runfacts/runfacts.h"

namespace gt::runfacts {
namespace {

// Reads the clock and gives the time of day in seconds: the hundredths as an extended fraction
// plus the whole seconds counted in 32 bits, the sum rounded to extended.
ClockReading time_of_day(platform::Clock& clock) {
  ClockReading reading;
  const ClockFields& f = reading.fields;
  read_local_time(clock, reading.fields);
  const long double fraction = static_cast<long double>(f.CENT_SECONDI) / 100.0L;
  const int32_t whole = static_cast<int32_t>(f.ORA) * 3600 + static_cast<int32_t>(f.MINUTI) * 60 +
                        static_cast<int32_t>(f.SECONDI);
  reading.seconds = fraction + static_cast<long double>(whole);
  return reading;
}

}  // namespace

ClockReading INIZIO_OROLOGIO(platform::Clock& clock) { return time_of_day(clock); }

ClockReading FINE_OROLOGIO(platform::Clock& clock) { return time_of_day(clock); }

long double elapsed_seconds(long double STARTOROLOGIO, long double STOPOROLOGIO) {
  long double elapsed = STOPOROLOGIO - STARTOROLOGIO;
  // The readings hold only the time of day: a stop before the start means midnight was passed.
  if (STOPOROLOGIO < STARTOROLOGIO) elapsed += 86400.0L;
  return elapsed;
}

}  // namespace gt::runfacts
