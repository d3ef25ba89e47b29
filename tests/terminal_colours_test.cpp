// The built program on a pseudo-terminal: every line of a run's transcript with its foreground
// and background colours, the error report on a line of its own, typed text shown in caret form,
// and the progress indicator, which leaves every screen as it was.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/coloured_lines.h"
#include "tests/program_runner.h"
#include "tests/terminal_run.h"
#include "tests/terminal_screen.h"

namespace gt::testing {
namespace {

TEST(Terminal, Sistema3ColoursOfEveryLine) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  int status = -1;
  const std::string shown = run_on_terminal(dir,
                                            {{" Nome file dati input = ", "sistema3.txt\r"},
                                             {"(S/N)   ", "S\r"},
                                             {"(S/N)   ", "S\r"},
                                             {" Premere INVIO per visualizzare i risultati.", "\r"},
                                             {" Premere INVIO per chiudere il programma.", "\r"}},
                                            status);
  EXPECT_EQ(status, 0);

  const std::string frame = " *---------------------------------------------------------------*";
  const std::vector<Line> expected = {
      cleared(),
      line({banner(frame)}),
      line({banner(" |             SOLUZIONE SISTEMI DI EQUAZIONI LINEARI            |")}),
      line({banner(" |       Metodo di eliminazione di Gauss - Pivoting Totale       |")}),
      line({banner(" | Con controllo del determinante della matrice dei coefficienti |")}),
      line({banner(frame)}),
      line({banner(" ")}),
      line({banner(frame)}),
      empty(),
      empty(),
      empty(),
      line({blue(
          " ========================== INSERIMENTO DATI DI INPUT ===========================")}),
      empty(),
      line({grey(" Nome file dati input = "), yellow("sistema3.txt")}),
      empty(),
      line({green(" Lettura e controllo del file di input completata.")}),
      line({green(" Elaborazione in corso...")}),
      cleared(),
      line({blue(
          " ============== VERIFICA DEL DETERMINANTE DELLA MATRICE INCOMPLETA ==============")}),
      empty(),
      line({grey(" Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   "),
            yellow("S")}),
      empty(),
      line({cyan("     4.000000    -2.000000     4.000000")}),
      line({cyan("     3.000000    -6.000000     8.000000")}),
      line({cyan("     7.000000     3.000000    -8.000000")}),
      empty(),
      empty(),
      line({grey(" Determinante della matrice dei coefficienti del sistema =  "
                 "1.39999999999999999986E+0002 (k = 0)")}),
      empty(),
      line({green(" Il determinante della matrice incompleta e' diverso da zero.")}),
      line({green(" >>> Il sistema ammette una sola soluzione (Kramer).")}),
      empty(),
      empty(),
      empty(),
      line({blue(
          " =========================== STAMPA DEI DATI DI INPUT ===========================")}),
      empty(),
      line({grey(" Numero di equazioni del sistema: "), yellow("3")}),
      empty(),
      line({grey(" Vuoi la stampa a video della matrice globale/completa del sistema? (S/N)   "),
            yellow("S")}),
      empty(),
      empty(),
      line({grey(" Matrice globale/completa del sistema:")}),
      empty(),
      line({cyan("     4.000000    -2.000000     4.000000    12.000000")}),
      line({cyan("     3.000000    -6.000000     8.000000    15.000000")}),
      line({cyan("     7.000000     3.000000    -8.000000   -11.000000")}),
      empty(),
      empty(),
      empty(),
      line({magenta(" Ricerca della soluzione del sistema...elaborazione in corso.")}),
      empty(),
      line({grey(" Tempo di esecuzione: "), yellow("re:[0-9]+\\.[0-9]{3}"), grey(" secondi.")}),
      empty(),
      empty(),
      empty(),
      line({grey(" Premere INVIO per visualizzare i risultati.")}),
      empty(),
      cleared(),
      line({blue(
          " ============================= STAMPA DEI RISULTATI =============================")}),
      empty(),
      line({grey(" Incognita 1 = "), green("    1.000000")}),
      line({grey(" Incognita 2 = "), green("    2.000000")}),
      line({grey(" Incognita 3 = "), green("    3.000000")}),
      empty(),
      empty(),
      empty(),
      line({blue(
          " ==================== DATI DEL SISTEMA E VALORI DEL CALCOLO =====================")}),
      empty(),
      line({grey("re: - CPU logiche utilizzate: [0-9]+")}),
      line({grey("re: - CPU fisiche utilizzate: [0-9]+")}),
      line({grey("re: - Elaborazione effettuata il: (Domenica|Lunedi'|Martedi'|Mercoledi'|"
                 "Giovedi'|Venerdi'|Sabato) [0-9]{1,2}/[0-9]{1,2}/[0-9]{4} alle ore "
                 "[0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}\\.")}),
      empty(),
      empty(),
      empty(),
      line({blue(" " + std::string(80, '-'))}),
      empty(),
      line({grey(" Premere INVIO per chiudere il programma.")}),
      empty(),
  };
  expect_screen(parse_screen(shown), expected);
  // The terminal gets its own attributes back as the very last thing.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\x1b[0m");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"sistema3.txt"});
}

// Regression: the run-time error report was glued to the end of an echoed row, in its colour.
TEST(Terminal, ErrorReportAfterAnEchoedRowStartsOnALineOfItsOwn) {
  Workdir dir;
  dir.write("dati.txt", "VGA\n10 4\n2\n1 inf 1\n1 2 1\n");
  int status = -1;
  const std::string shown = run_on_terminal(
      dir, {{" Nome file dati input = ", "dati.txt\r"}, {"(S/N)   ", "S\r"}}, status);
  EXPECT_EQ(status, 217);
  EXPECT_NE(shown.find("     1.0000     2.0000\x1b[0m\r\n"
                       "An unhandled exception occurred at $"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\r\nEInvalidOp: Invalid floating point operation\r\n"), std::string::npos);
}

// Long work shows how far it has got while it runs, and leaves every screen exactly as the same
// run without the indicator does.
TEST(Terminal, ProgressOfLongWorkAppearsAndLeavesNoTrace) {
  Workdir dir;
  const int n = 1000;
  dir.write("dati.txt", "TXT\n12 6\n" + std::to_string(n) + "\n" + diagonal_rows(n));
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {" Nome file dati input = ", "dati.txt\r"},
      {"(S/N)   ", "n\r"},
      {"(S/N)   ", "n\r"},
      {" Premere INVIO per visualizzare i risultati.", "\r"},
      {" Premere INVIO per chiudere il programma.", "\r"}};
  int status_on = -1, status_off = -1;
  const std::string on =
      run_on_terminal(dir, dialogue, status_on, false, {"GT_PROGRESS_DELAY_MS=0"}, 300);
  const std::string off =
      run_on_terminal(dir, dialogue, status_off, false, {"GT_PROGRESS=off"}, 300);
  EXPECT_EQ(status_on, 0);
  EXPECT_EQ(status_off, 0);

  // A frame: default attributes, the start of the line, the share done and the seconds.
  const std::regex frame("\x1b\\[0m\r +[0-9]+%  [0-9]+ s\x1b\\[K\r");
  const auto frames =
      std::distance(std::sregex_iterator(on.begin(), on.end(), frame), std::sregex_iterator());
  // The load, the scratch round trip, the determinant, the solving and the report.
  EXPECT_GE(frames, 5) << on;
  EXPECT_FALSE(std::regex_search(off, frame));

  const std::vector<Screen> with = steady_screens(on);
  const std::vector<Screen> without = steady_screens(off);
  ASSERT_EQ(with.size(), without.size());
  for (std::size_t i = 0; i < with.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    EXPECT_EQ(with[i], without[i]);
  }
}

// Regression: with standard input not a terminal and standard output one, typed text was echoed
// raw, and a name holding escape sequences retitled the terminal and changed its colours. Its
// control characters are shown in caret form, as a terminal echoes them.
TEST(Terminal, PipedTypedTextShowsControlCharactersInCaretForm) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  const std::string typed_name = std::string("dati\x1b]0;titolo\x07\x1b[41m\0\x7f.txt", 26);
  const std::string input = typed_name + "\nsistema3.txt\nn\nn\n\n\n";
  TerminalOptions options;
  options.piped_input = input;
  const TerminalRun run = run_terminal(dir, {}, options);
  const std::string& shown = run.shown;
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(shown.find("\x1b]"), std::string::npos);
  EXPECT_EQ(shown.find("\x1b[41m"), std::string::npos);
  EXPECT_EQ(shown.find('\0'), std::string::npos);
  const std::vector<Line> lines = parse_screen(shown);
  ASSERT_GT(lines.size(), 17u);
  const std::vector<Line> expected = {
      line({grey(" Nome file dati input = "), yellow("dati^[]0;titolo^G^[[41m^@^?.txt")}),
      line({{kFgRed, kBgBlack, " Il file indicato non esiste, controllare e riprovare."}}),
      empty(),
      line({grey(" Nome file dati input = "), yellow("sistema3.txt")}),
  };
  expect_screen(std::vector<Line>(lines.begin() + 13, lines.begin() + 17), expected);
}

}  // namespace
}  // namespace gt::testing
