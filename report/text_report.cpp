// The plain-text report output.txt: banner, input data, solution, date line and elapsed time.
#include <memory>
#include <string>

#include "platform/files.h"
#include "report/report.h"
#include "report/sections.h"
#include "runfacts/runfacts.h"
#include "text/text.h"

namespace gt::report {

void FILETXT(runstate::RunState& run) {
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::create("output.txt", run.data_file);
  file->append([](std::string& out) {
    out +=
        " *---------------------------------------------------------------*\r\n"
        " |             SOLUZIONE SISTEMI DI EQUAZIONI LINEARI            |\r\n"
        " |       Metodo di eliminazione di Gauss - Pivoting Totale       |\r\n"
        " | Con controllo del determinante della matrice dei coefficienti |\r\n"
        " *---------------------------------------------------------------*\r\n"
        " \r\n"
        " *---------------------------------------------------------------*\r\n";
    blank_lines(out, 3);
  });

  const ValueFields fields{"", "", " = "};
  std::unique_ptr<platform::Progress> progress = run.begin_progress();
  write_input_data(*file, run, fields, *progress);
  write_results(*file, run, fields);

  file->append([&](std::string& out) {
    // The calendar is read after the line's first piece and the clock after the date.
    out += " Elaborazione effettuata il:";
    runfacts::read_local_date(run);
    out += "  ";
    runfacts::append_date(out, run);
    out += ' ';
    runfacts::read_local_time(run);
    out += " alle ore  ";
    runfacts::append_time(out, run);
    out += '.';
    out += kEol;

    out += " Tempo di esecuzione: ";
    text::append_fixed(out, runfacts::elapsed_seconds(run), 0, 3);
    out += " secondi.";
    out += kEol;
  });

  file->flush();
  file->close();
}

}  // namespace gt::report
