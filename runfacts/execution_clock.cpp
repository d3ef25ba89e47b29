// The execution clock around the solving: the time of day read at its start and its stop, and
// the elapsed time between them. The readings hold only the time of day, so a stop before the
// start means that midnight was passed.
#include <cstdint>

#include "runfacts/runfacts.h"

namespace gt::runfacts {
namespace {

// Reads the clock and gives the time of day in seconds: the hundredths as an extended fraction
// plus the whole seconds counted in 32 bits, the sum rounded to extended.
long double time_of_day(runstate::RunState& run) {
  runstate::ClockFields& f = run.fields;
  read_local_time(*run.clock, f);
  const long double fraction = static_cast<long double>(f.CENT_SECONDI) / 100.0L;
  const int32_t whole = static_cast<int32_t>(f.ORA) * 3600 + static_cast<int32_t>(f.MINUTI) * 60 +
                        static_cast<int32_t>(f.SECONDI);
  return fraction + static_cast<long double>(whole);
}

}  // namespace

void INIZIO_OROLOGIO(runstate::RunState& run) { run.STARTOROLOGIO = time_of_day(run); }

long double elapsed_seconds(const runstate::RunState& run) {
  long double elapsed = run.STOPOROLOGIO - run.STARTOROLOGIO;
  // The readings hold only the time of day: a stop before the start means midnight was passed.
  if (run.STOPOROLOGIO < run.STARTOROLOGIO) elapsed += 86400.0L;
  return elapsed;
}

long double FINE_OROLOGIO(runstate::RunState& run) {
  run.STOPOROLOGIO = time_of_day(run);
  return elapsed_seconds(run);
}

}  // namespace gt::runfacts
