// The date stamp: the local calendar and clock read into the calendar and clock fields, and
// those fields as the date lines show them, with the day names.
#include <cstdint>
#include <string>

#include "runfacts/runfacts.h"
#include "text/text.h"

namespace gt::runfacts {

const char* const NOMEGIORNO[7] = {"Domenica", "Lunedi'",  "Martedi'", "Mercoledi'",
                                   "Giovedi'", "Venerdi'", "Sabato"};

void read_local_date(platform::Clock& clock, ClockFields& fields) {
  const platform::LocalDate d = clock.date();
  fields.ANNO = d.year;
  fields.MESE = d.month;
  fields.GIORNO = d.day;
  fields.GIORNO_SETTIMANA = d.weekday;
}

void read_local_time(platform::Clock& clock, ClockFields& fields) {
  const platform::LocalTime t = clock.time();
  fields.ORA = t.hour;
  fields.MINUTI = t.minute;
  fields.SECONDI = t.second;
  fields.CENT_SECONDI = t.hundredths;
}

void append_date(std::string& out, const ClockFields& fields) {
  out += NOMEGIORNO[fields.GIORNO_SETTIMANA];
  out += ' ';
  text::append_count(out, fields.GIORNO);
  out += '/';
  text::append_count(out, fields.MESE);
  out += '/';
  text::append_count(out, fields.ANNO);
}

void append_time(std::string& out, const ClockFields& fields) {
  text::append_count(out, fields.ORA);
  out += ':';
  text::append_count(out, fields.MINUTI);
  out += ':';
  text::append_count(out, fields.SECONDI);
}

}  // namespace gt::runfacts
