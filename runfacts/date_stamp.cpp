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
