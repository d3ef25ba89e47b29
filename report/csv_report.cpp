// The semicolon-separated report output.csv: banner, input data and solution, every value in a
// field of its own ended by ";".
#include <cstddef>
#include <memory>
#include <string>

#include "platform/output_file.h"
#include "report/report.h"
#include "report/sections.h"

namespace gt::report {

void FILEXLS(const runstate::LoadedData& data, std::span<const long double> X,
             platform::Progress& progress, std::size_t block_bytes) {
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::create("output.csv", data.data_file);
  // This report's banner has no box characters: it is its own, not the screen's.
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
  write_input_data(*file, data, fields, progress, block_bytes);
  write_results(*file, data, X, fields);

  file->flush();
  file->close();
}

}  // namespace gt::report
