// The semicolon-separated report output.csv: banner, input data and solution, every value in a
// field of its own ended by ";".
#include <memory>
#include <string>

#include "platform/files.h"
#include "report/report.h"
#include "report/sections.h"

namespace gt::report {

void FILEXLS(runstate::RunState& run) {
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::create("output.csv", run.data_file);
  file->append([](std::string& out) {
    out +=
        "               SOLUZIONE SISTEMI DI EQUAZIONI              \r\n"
        "      Metodo di eliminazione di Gauss - Pivoting Totale    \r\n"
        "Con controllo del determinante della matrice dei coefficienti\r\n"
        " \r\n"
        "                                \r\n";
    blank_lines(out, 4);
  });

  const ValueFields fields{" ", ";", " = ;"};
  std::unique_ptr<platform::Progress> progress = run.begin_progress();
  write_input_data(*file, run, fields, *progress);
  write_results(*file, run, fields);

  file->flush();
  file->close();
}

}  // namespace gt::report
