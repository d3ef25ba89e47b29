// The execution clock around the solving: the time of day read at its start and its stop, and
// the elapsed-time line. The readings hold only the time of day, so a stop before the start
// means that midnight was passed.
#include <cstdint>

#include "runfacts/runfacts.h"
#include "text/text.h"

namespace gt::runfacts {
namespace {

// Reads the clock and gives the time of day in seconds: the hundredths as an extended fraction
// plus the whole seconds counted in 32 bits, the sum rounded to extended.
long double time_of_day(runstate::RunState& run) {
  read_local_time(run);
  const long double fraction = static_cast<long double>(run.CENT_SECONDI) / 100.0L;
  const int32_t whole = static_cast<int32_t>(run.ORA) * 3600 +
                        static_cast<int32_t>(run.MINUTI) * 60 + static_cast<int32_t>(run.SECONDI);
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

void FINE_OROLOGIO(runstate::RunState& run) {
  run.STOPOROLOGIO = time_of_day(run);
  platform::Console& con = *run.console;
  con.text_color(platform::kLightGrey);
  con.write(" Tempo di esecuzione: ");
  con.text_color(platform::kYellow);
  con.write(text::fixed_form(elapsed_seconds(run), 0, 3));
  con.text_color(platform::kLightGrey);
  con.write(" secondi.");
  con.write_line();
}

}  // namespace gt::runfacts
