// The input-data and results sections shared by output.txt and output.csv.
#include "report/sections.h"

#include <cstdint>

#include "text/text.h"

namespace gt::report {

void blank_lines(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += kBlank;
}

void write_input_data(platform::OutputFile& file, const runstate::RunState& run,
                      const ValueFields& fields, platform::Progress& progress) {
  const int32_t width = static_cast<int32_t>(run.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(run.SETNUMVIRG);
  const uint32_t n = run.N;

  file.append([&](std::string& out) {
    out += " =========================== STAMPA DEI DATI DI INPUT ===========================";
    out += kEol;
    out += kBlank;
    out += " Numero di equazioni del sistema: ";
    text::append_count(out, n);
    out += kEol;
    out += kBlank;
    out += " Matrice globale del sistema:";
    out += kEol;
    out += kBlank;
  });

  // The matrix as loaded: the solver has rewritten AB in place by now.
  const runstate::Matrix& loaded = run.loaded_matrix;
  platform::RowProgress rows(&progress, n, uint64_t{n} + 1);
  for (uint32_t r = 0; r < n; ++r) {
    const long double* row = loaded.row(r);
    file.append([&](std::string& out) {
      for (uint32_t c = 0; c <= n; ++c) {
        out += fields.before;
        text::append_fixed(out, row[c], width, decimals);
        out += fields.after;
      }
      out += kEol;
    });
    rows.row_done();
  }
}

void write_results(platform::OutputFile& file, const runstate::RunState& run,
                   const ValueFields& fields) {
  const int32_t width = static_cast<int32_t>(run.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(run.SETNUMVIRG);

  file.append([](std::string& out) {
    blank_lines(out, 3);
    out += " ============================= STAMPA DEI RISULTATI =============================";
    out += kEol;
    out += kBlank;
  });
  for (uint32_t i = 1; i <= run.N; ++i) {
    file.append([&](std::string& out) {
      out += " Incognita ";
      text::append_count(out, i);
      out += fields.label_end;
      text::append_fixed(out, run.X[i - 1], width, decimals);
      out += fields.after;
      out += kEol;
    });
  }
  file.append([](std::string& out) { blank_lines(out, 3); });
}

}  // namespace gt::report
