// The execution clock around the solving, the processor-count lines and the date-and-time line.
#include "runfacts/runfacts.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "platform/cpu_count.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::runfacts {

const char* const NOMEGIORNO[7] = {"Domenica", "Lunedi'",  "Martedi'", "Mercoledi'",
                                   "Giovedi'", "Venerdi'", "Sabato"};

void read_local_date(runstate::RunState& run) {
  const platform::LocalDate d = run.clock->date();
  run.ANNO = d.year;
  run.MESE = d.month;
  run.GIORNO = d.day;
  run.GIORNO_SETTIMANA = d.weekday;
}

void read_local_time(runstate::RunState& run) {
  const platform::LocalTime t = run.clock->time();
  run.ORA = t.hour;
  run.MINUTI = t.minute;
  run.SECONDI = t.second;
  run.CENT_SECONDI = t.hundredths;
}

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

// The failure line of the processor counts: "<class>: <message>".
std::string failure_line(const std::exception& e) {
  if (const auto* run_error = dynamic_cast<const RunError*>(&e)) {
    return run_error->class_name() + ": " + run_error->message();
  }
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    const RunError oom = out_of_memory();
    return oom.class_name() + ": " + oom.message();
  }
  return std::string("Exception: ") + e.what();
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

void NUMCPU(runstate::RunState& run) {
  platform::Console& con = *run.console;
  // Only obtaining a count is guarded: a failed console write must still end the run.
  uint32_t count = 0;
  try {
    count = platform::TNumCPULib::GetLogicalCPUCount();
  } catch (const std::exception& e) {
    con.write_line(failure_line(e));
    return;
  }
  con.write_line(" - CPU logiche utilizzate: " + text::count_text(count));
  try {
    count = platform::TNumCPULib::GetPhysicalCPUCount();
  } catch (const std::exception& e) {
    con.write_line(failure_line(e));
    return;
  }
  con.write_line(" - CPU fisiche utilizzate: " + text::count_text(count));
}

void DATETIME(runstate::RunState& run) {
  platform::Console& con = *run.console;
  con.write(" - Elaborazione effettuata il: ");

  read_local_date(run);
  std::string line = NOMEGIORNO[run.GIORNO_SETTIMANA];
  line += ' ';
  text::append_count(line, run.GIORNO);
  line += '/';
  text::append_count(line, run.MESE);
  line += '/';
  text::append_count(line, run.ANNO);
  line += ' ';
  con.write(line);

  read_local_time(run);
  line = "alle ore ";
  text::append_count(line, run.ORA);
  line += ':';
  text::append_count(line, run.MINUTI);
  line += ':';
  text::append_count(line, run.SECONDI);
  line += '.';
  con.write_line(line);
}

}  // namespace gt::runfacts
