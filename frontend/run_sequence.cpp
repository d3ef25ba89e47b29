// The main sequence of a run: banner, load, determinant gate, echo, solving under the clock,
// output dispatch, run facts and the closing prompt.
#include <string>

#include "frontend/frontend.h"
#include "numeric/finite_check.h"
#include "numeric/stages.h"
#include "report/report.h"
#include "runfacts/runfacts.h"
#include "text/text.h"

namespace gt::frontend {
namespace {

using platform::Console;

void blank_lines(Console& con, int count) {
  for (int i = 0; i < count; ++i) con.write_line();
}

void banner(Console& con) {
  con.clear_screen();
  con.text_background(platform::kLightGrey);
  con.text_color(platform::kBlack);
  con.write_line(" *---------------------------------------------------------------*");
  con.write_line(" |             SOLUZIONE SISTEMI DI EQUAZIONI LINEARI            |");
  con.write_line(" |       Metodo di eliminazione di Gauss - Pivoting Totale       |");
  con.write_line(" | Con controllo del determinante della matrice dei coefficienti |");
  con.write_line(" *---------------------------------------------------------------*");
  con.write_line(" ");
  con.write_line(" *---------------------------------------------------------------*");
  con.text_background(platform::kBlack);
  con.text_color(platform::kLightGrey);
  blank_lines(con, 3);
}

// Writes one row of values, each after one blank, in the fixed form of the print settings.
void write_row(Console& con, const runstate::RunState& run, const long double* values,
               uint32_t count) {
  std::string line;
  for (uint32_t c = 0; c < count; ++c) {
    line += ' ';
    text::append_fixed(line, values[c], static_cast<int32_t>(run.SETNUMTOT),
                       static_cast<int32_t>(run.SETNUMVIRG));
  }
  con.write_line(line);
}

void input_data_screen(runstate::RunState& run) {
  Console& con = *run.console;
  blank_lines(con, 3);
  con.text_color(platform::kLightBlue);
  con.write_line(
      " =========================== STAMPA DEI DATI DI INPUT ===========================");
  con.write_line();
  con.text_color(platform::kLightGrey);
  con.write(" Numero di equazioni del sistema: ");
  con.text_color(platform::kYellow);
  con.write_line(text::count_text(run.N));
  con.write_line();
  con.text_color(platform::kLightGrey);
  con.write(" Vuoi la stampa a video della matrice globale/completa del sistema? (S/N)   ");
  con.text_color(platform::kYellow);
  run.RISPOSTA = con.read_char();
  if (!runstate::answered_no(run.RISPOSTA)) {
    blank_lines(con, 2);
    con.text_color(platform::kLightGrey);
    con.write_line(" Matrice globale/completa del sistema:");
    con.write_line();
    con.text_color(platform::kLightCyan);
    for (uint32_t r = 0; r < run.N; ++r) write_row(con, run, run.AB.row(r), run.N + 1);
    con.text_color(platform::kLightGrey);
  }
}

void solving(runstate::RunState& run) {
  Console& con = *run.console;
  // Infinities and NaNs among the loaded values have no meaning for the elimination.
  numeric::check_finite(run.AB);
  blank_lines(con, 3);
  con.text_color(platform::kLightMagenta);
  con.write_line(" Ricerca della soluzione del sistema...elaborazione in corso.");
  con.text_color(platform::kLightGrey);
  // The notice must be on the screen while the solving runs, and the clock must not time it.
  con.flush();
  runfacts::INIZIO_OROLOGIO(run);
  con.write_line();
  numeric::RICERCA_SOLUZIONE(run);
  runfacts::FINE_OROLOGIO(run);
  blank_lines(con, 3);
  con.text_color(platform::kLightGrey);
  con.write_line(" Premere INVIO per visualizzare i risultati.");
  con.read_line(0);
  con.clear_screen();
}

void screen_listing(runstate::RunState& run) {
  Console& con = *run.console;
  con.text_color(platform::kLightBlue);
  con.write_line(
      " ============================= STAMPA DEI RISULTATI =============================");
  con.write_line();
  for (uint32_t i = 1; i <= run.N; ++i) {
    con.text_color(platform::kLightGrey);
    con.write(" Incognita " + text::count_text(i) + " = ");
    con.text_color(platform::kLightGreen);
    con.write_line(text::fixed_form(run.X[i - 1], static_cast<int32_t>(run.SETNUMTOT),
                                    static_cast<int32_t>(run.SETNUMVIRG)));
  }
  con.text_color(platform::kLightGrey);
  blank_lines(con, 3);
}

void output(runstate::RunState& run) {
  const std::string& kind = run.SETOUTPUT;
  if (kind == "TXT" || kind == "txt") {
    report::FILETXT(run);
  } else if (kind == "XLS" || kind == "xls") {
    report::FILEXLS(run);
  } else {
    if (kind != "VGA" && kind != "vga") {
      Console& con = *run.console;
      con.text_color(platform::kLightRed);
      con.write_line(" Nel file di input non e' stato indicato il tipo di output.");
      con.write_line(" Per default la stampa dei risultati avviene a video.");
      con.write_line();
    }
    screen_listing(run);
  }
}

void run_facts_and_close(runstate::RunState& run) {
  Console& con = *run.console;
  con.text_color(platform::kLightBlue);
  con.write_line(
      " ==================== DATI DEL SISTEMA E VALORI DEL CALCOLO =====================");
  con.write_line();
  con.text_color(platform::kLightGrey);
  runfacts::NUMCPU(run);
  runfacts::DATETIME(run);
  con.text_color(platform::kLightGrey);
  blank_lines(con, 3);
  con.text_color(platform::kLightBlue);
  con.write_line(" " + std::string(80, '-'));
  con.text_color(platform::kLightGrey);
  con.write_line();
  con.write_line(" Premere INVIO per chiudere il programma.");
  run.RISPOSTA = con.read_char();
}

}  // namespace

void run_program(runstate::RunState& run) {
  banner(*run.console);
  LETTURA_DATI(run);
  // The solver rewrites AB in place; the reports show the matrix as loaded.
  run.loaded_matrix = run.AB;
  numeric::DETA(run);
  input_data_screen(run);
  solving(run);
  output(run);
  run_facts_and_close(run);
}

}  // namespace gt::frontend
