// The semicolon-separated report output.csv: banner, input data and solution, every value in a
// field of its own ended by ";".
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "report/report.h"
#include "text/text.h"

namespace gt {

namespace {

constexpr const char* kEol = "\r\n";
constexpr const char* kBlank = " \r\n";

constexpr const char* kBanner =
    "               SOLUZIONE SISTEMI DI EQUAZIONI              \r\n"
    "      Metodo di eliminazione di Gauss - Pivoting Totale    \r\n"
    "Con controllo del determinante della matrice dei coefficienti\r\n"
    " \r\n"
    "                                \r\n";

constexpr const char* kInputHeading =
    " =========================== STAMPA DEI DATI DI INPUT ===========================\r\n";
constexpr const char* kResultsHeading =
    " ============================= STAMPA DEI RISULTATI =============================\r\n";

// Each blank line is a space and a line end, not a bare line end; a count of zero or less adds
// nothing.
void blank_lines(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += kBlank;
}

}  // namespace

// Needs n rows of n + 1 values in AB_CARICATA and at least n values in X. With n = 0 both loops
// are skipped and the banner and headings are still written.
void FILEXLS(RunState& run) {
  std::unique_ptr<platform::OutputFile> file = platform::OutputFile::create("output.csv");
  // A reference to the file's own buffer, so the appends below need no copy; each block, matrix
  // row and result is followed by commit_buffer().
  std::string& out = file->buffer();
  const int32_t width = static_cast<int32_t>(run.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(run.SETNUMVIRG);
  const uint32_t n = run.N;

  out += kBanner;
  blank_lines(out, 4);
  out += kInputHeading;
  out += kBlank;
  out += " Numero di equazioni del sistema: ";
  text::append_count(out, n);
  out += kEol;
  out += kBlank;
  out += " Matrice globale del sistema:";
  out += kEol;
  out += kBlank;
  file->commit_buffer();

  // The matrix as loaded: the solver has rewritten AB in place by now.
  const Matrix& loaded = run.AB_CARICATA;
  for (uint32_t r = 0; r < n; ++r) {
    const long double* row = loaded.row(r);
    // The bound is inclusive because a row carries the right-hand side after its n coefficients:
    // for n = 2 it gives three fields, each ended by ";".
    for (uint32_t c = 0; c <= n; ++c) {
      out += ' ';
      text::append_fixed(out, row[c], width, decimals);
      out += ';';
    }
    out += kEol;
    file->commit_buffer();
  }

  blank_lines(out, 3);
  out += kResultsHeading;
  out += kBlank;
  for (uint32_t i = 1; i <= n; ++i) {
    out += " Incognita ";
    text::append_count(out, i);
    // The ";" closes the label as a field of its own, so " Incognita 1 = ;" leaves the number
    // alone in the second column.
    out += " = ;";
    // Unknowns are numbered from 1 but stored from 0, so "Incognita 1" shows X[0].
    text::append_fixed(out, run.X[i - 1], width, decimals);
    out += ';';
    out += kEol;
    file->commit_buffer();
  }
  blank_lines(out, 3);
  file->commit_buffer();

  file->flush();
  file->close();
}

}  // namespace gt
