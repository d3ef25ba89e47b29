// The date stamp: the local calendar and clock read into the run's fields, and the date-and-time
// line with the day names.
#include <cstdint>
#include <string>

#include "runfacts/runfacts.h"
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

void append_date(std::string& out, const runstate::RunState& run) {
  out += NOMEGIORNO[run.GIORNO_SETTIMANA];
  out += ' ';
  text::append_count(out, run.GIORNO);
  out += '/';
  text::append_count(out, run.MESE);
  out += '/';
  text::append_count(out, run.ANNO);
}

void append_time(std::string& out, const runstate::RunState& run) {
  text::append_count(out, run.ORA);
  out += ':';
  text::append_count(out, run.MINUTI);
  out += ':';
  text::append_count(out, run.SECONDI);
}

void DATETIME(runstate::RunState& run) {
  platform::Console& con = *run.console;
  con.write(" - Elaborazione effettuata il: ");

  read_local_date(run);
  std::string line;
  append_date(line, run);
  line += ' ';
  con.write(line);

  read_local_time(run);
  line = "alle ore ";
  append_time(line, run);
  line += '.';
  con.write_line(line);
}

}  // namespace gt::runfacts
