// The input-data and results sections shared by output.txt and output.csv.
#include "report/sections.h"

#include <cstdint>

#include "runstate/shared_texts.h"
#include "text/text.h"

namespace gt::report {

void blank_lines(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += kBlank;
}

void write_input_data(platform::OutputFile& file, const runstate::LoadedData& data,
                      const ValueFields& fields, platform::Progress& progress) {
  const int32_t width = static_cast<int32_t>(data.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(data.SETNUMVIRG);
  const uint32_t n = data.N;

  file.append([&](std::string& out) {
    out += runstate::kInputDataHeading;
    out += kEol;
    out += kBlank;
    out += runstate::kCountLabel;
    text::append_count(out, n);
    out += kEol;
    out += kBlank;
    out += " Matrice globale del sistema:";
    out += kEol;
    out += kBlank;
  });

  // The matrix as loaded: the solver has rewritten AB in place by now.
  platform::RowProgress rows(&progress, n, uint64_t{n} + 1);
  for (uint32_t r = 0; r < n; ++r) {
    file.append([&](std::string& out) {
      for (uint32_t c = 0; c <= n; ++c) {
        out += fields.before;
        text::append_fixed(out, data.loaded_matrix.value(r, c), width, decimals);
        out += fields.after;
      }
      out += kEol;
    });
    rows.row_done();
  }
}

void write_results(platform::OutputFile& file, const runstate::LoadedData& data,
                   std::span<const long double> X, const ValueFields& fields) {
  const int32_t width = static_cast<int32_t>(data.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(data.SETNUMVIRG);

  file.append([](std::string& out) {
    blank_lines(out, 3);
    out += runstate::kResultsHeading;
    out += kEol;
    out += kBlank;
  });
  for (uint32_t i = 1; i <= data.N; ++i) {
    file.append([&](std::string& out) {
      out += " Incognita ";
      text::append_count(out, i);
      out += fields.label_end;
      text::append_fixed(out, X[i - 1], width, decimals);
      out += fields.after;
      out += kEol;
    });
  }
  file.append([](std::string& out) { blank_lines(out, 3); });
}

}  // namespace gt::report
