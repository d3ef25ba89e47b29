// The built program on a pseudo-terminal: its output is read back as a screen, and every line
// of a run's transcript is checked with its foreground and background colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/retry.h"
#include "tests/program_runner.h"
#include "tests/terminal_screen.h"
#include "testsupport/default_signals.h"

namespace gt::testing {
namespace {

// Colours as the terminal's SGR numbers.
constexpr int kFgBlack = 30, kFgGrey = 37, kFgBlue = 94, kFgGreen = 92, kFgCyan = 96,
              kFgMagenta = 95, kFgYellow = 93, kFgRed = 91;
constexpr int kBgBlack = 40, kBgGrey = 47;
constexpr int kDefault = -1;  // no colour set, or reset by SGR 0

// A stretch of one line in one pair of colours. A text starting with "re:" is a pattern.
struct Run {
  int fg;
  int bg;
  std::string text;
};

// One line of the transcript; `clear` marks the point where the screen was cleared.
struct Line {
  bool clear = false;
  std::vector<Run> runs;
};

Line line(std::vector<Run> runs) { return Line{false, std::move(runs)}; }
Line empty() { return Line{}; }
Line cleared() { return Line{true, {}}; }
Run grey(const std::string& text) { return {kFgGrey, kBgBlack, text}; }
Run yellow(const std::string& text) { return {kFgYellow, kBgBlack, text}; }
Run blue(const std::string& text) { return {kFgBlue, kBgBlack, text}; }
Run green(const std::string& text) { return {kFgGreen, kBgBlack, text}; }
Run cyan(const std::string& text) { return {kFgCyan, kBgBlack, text}; }
Run magenta(const std::string& text) { return {kFgMagenta, kBgBlack, text}; }
Run banner(const std::string& text) { return {kFgBlack, kBgGrey, text}; }

std::string describe(const Line& l) {
  if (l.clear) return "<clear>";
  std::string s;
  for (const Run& r : l.runs) {
    // Appended piece by piece: g++ 12 at -O3 takes "{" + std::to_string(...) for an overlapping
    // copy and warns (-Wrestrict) where there is none.
    s += '{';
    s += std::to_string(r.fg);
    s += '/';
    s += std::to_string(r.bg);
    s += "}[";
    s += r.text;
    s += ']';
  }
  return s;
}

// Reads a terminal's output as lines of coloured characters. Colours come from SGR sequences,
// "\x1b[2J\x1b[H" clears the screen; any other control sequence is a failure.
std::vector<Line> parse_screen(const std::string& raw) {
  struct Cell {
    char ch;
    int fg;
    int bg;
  };
  std::vector<Line> lines;
  std::vector<Cell> current;
  std::size_t col = 0;
  int fg = kDefault, bg = kDefault;
  auto end_line = [&] {
    Line l;
    for (const Cell& c : current) {
      if (l.runs.empty() || l.runs.back().fg != c.fg || l.runs.back().bg != c.bg) {
        l.runs.push_back({c.fg, c.bg, ""});
      }
      l.runs.back().text += c.ch;
    }
    lines.push_back(l);
    current.clear();
    col = 0;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char ch = raw[i];
    if (ch == '\x1b') {
      std::size_t end = raw.find_first_of("mJH", i + 2);
      if (raw.compare(i, 2, "\x1b[") != 0 || end == std::string::npos) {
        ADD_FAILURE() << "unexpected escape at byte " << i;
        return lines;
      }
      const std::string params = raw.substr(i + 2, end - i - 2);
      if (raw[end] == 'm') {
        std::size_t start = 0;
        for (;;) {
          std::size_t semi = params.find(';', start);
          int code = std::atoi(params.substr(start, semi - start).c_str());
          if (code == 0) {
            fg = bg = kDefault;
          } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            fg = code;
          } else if (code >= 40 && code <= 47) {
            bg = code;
          } else {
            ADD_FAILURE() << "unexpected SGR " << code;
          }
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      } else if (raw[end] == 'J') {
        EXPECT_EQ(params, "2");
        EXPECT_TRUE(current.empty()) << "screen cleared in the middle of a line";
        EXPECT_EQ(raw.compare(end + 1, 3, "\x1b[H"), 0) << "clear without the cursor home";
        lines.push_back(cleared());
      } else {
        EXPECT_EQ(params, "");  // cursor home, checked with the clear
      }
      i = end;
    } else if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      end_line();
    } else {
      if (col < current.size()) {
        current[col] = {ch, fg, bg};
      } else {
        current.push_back({ch, fg, bg});
      }
      ++col;
    }
  }
  if (!current.empty()) end_line();
  return lines;
}

void expect_screen(const std::vector<Line>& got, const std::vector<Line>& expected) {
  for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    const Line& g = got[i];
    const Line& e = expected[i];
    bool same = g.clear == e.clear && g.runs.size() == e.runs.size();
    for (std::size_t r = 0; same && r < g.runs.size(); ++r) {
      const Run& gr = g.runs[r];
      const Run& er = e.runs[r];
      same =
          gr.fg == er.fg && gr.bg == er.bg &&
          (er.text.rfind("re:", 0) == 0 ? std::regex_match(gr.text, std::regex(er.text.substr(3)))
                                        : gr.text == er.text);
    }
    EXPECT_TRUE(same) << "line " << i + 1 << "\n  got:      " << describe(g)
                      << "\n  expected: " << describe(e);
  }
  EXPECT_EQ(got.size(), expected.size());
}

// How the program meets the terminal. As a job, it runs as a shell runs one: in a process group
// of its own in the terminal's foreground, with a stand-in shell that continues it whenever it
// stops. Only then does Ctrl-Z stop it: a stop from the terminal is dropped for a process group
// that no shell of its session could continue.
enum class Job {
  kNone,        // the program alone on the terminal
  kForeground,  // a job that the shell continues in the foreground (as "fg" does)
  // A job that the shell continues in the background after its first stop (as "bg" does),
  // writing kToBackground on the terminal first; at its next stop (reading the terminal from the
  // background) the shell writes kToForeground and brings it back to the foreground.
  kBackgroundAfterStop,
};
const std::string kToBackground = "<shell: bg>";
const std::string kToForeground = "<shell: fg>";

void shell_says(const std::string& text) {
  if (write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(126);
}

void shell_running(const char* binary, Job mode) {
  signal(SIGTTOU, SIG_IGN);
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(0, job);
  int stops = 0;
  for (;;) {
    int wstatus = 0;
    if (waitpid(job, &wstatus, WUNTRACED) != job) _exit(126);
    if (WIFSTOPPED(wstatus)) {
      ++stops;
      tcsetpgrp(0, getpgrp());
      if (mode == Job::kBackgroundAfterStop && stops == 1) {
        shell_says(kToBackground);
        kill(-job, SIGCONT);
        continue;
      }
      if (mode == Job::kBackgroundAfterStop) shell_says(kToForeground);
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
      continue;
    }
    _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus));
  }
}

// The terminal's size: the program fits its output to it, and the screens are read back at it.
constexpr int kRows = 40;
constexpr int kColumns = 100;

// Runs the program on a pseudo-terminal in `dir`; each answer is typed once its prompt (the
// next occurrence after the previous one) has appeared. Returns everything the terminal showed.
// With `env` (entries "NAME=value"), the test build of the program runs, which reads them. With
// `piped_input`, standard input is a file holding it instead of the terminal.
std::string run_on_terminal(const Workdir& dir,
                            const std::vector<std::pair<std::string, std::string>>& dialogue,
                            int& status, Job job = Job::kNone,
                            const std::vector<std::string>& env = {}, int timeout_seconds = 60,
                            const std::string* piped_input = nullptr) {
  Workdir io;
  if (piped_input != nullptr) io.write("stdin", *piped_input);
  const std::string stdin_path = io.file("stdin");
  const std::string program = program_path(!env.empty());
  const char* binary = program.c_str();
  int master = -1;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    testsupport::default_signal_actions();
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (piped_input != nullptr) {
      const int fd = open(stdin_path.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) != 0) _exit(126);
      close(fd);
    }
    if (job != Job::kNone) shell_running(binary, job);
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  std::size_t step = 0, searched_from = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (step < dialogue.size()) {
      std::size_t at = shown.find(dialogue[step].first, searched_from);
      if (at != std::string::npos) {
        searched_from = at + dialogue[step].first.size();
        const std::string& typed = dialogue[step].second;
        if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
        ++step;
        continue;
      }
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = platform::retry_on_eintr([&] { return read(master, buf, sizeof buf); });
    if (n > 0) {
      shown.append(buf, static_cast<std::size_t>(n));
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  EXPECT_EQ(step, dialogue.size()) << "not every prompt appeared:\n" << shown;
  int wstatus = 0;
  if (waitpid(pid, &wstatus, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  close(master);
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return shown;
}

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

// Ctrl-C typed on the terminal ends the run through the exit hooks, which give the terminal its
// attributes back. Regression: the shell's prompt then landed on the program's prompt line.
TEST(Terminal, CtrlCAtAPromptRestoresTheTerminalOnALineOfItsOwn) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  int status = -1;
  const std::string shown = run_on_terminal(
      dir, {{" Nome file dati input = ", "sistema3.txt\r"}, {"(S/N)   ", "\x03"}}, status);
  EXPECT_EQ(status, 130);
  const std::string question =
      " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
  const std::size_t at = shown.find(question);
  ASSERT_NE(at, std::string::npos);
  // The terminal's echo of Ctrl-C, then the default attributes and a line end, and nothing else.
  EXPECT_EQ(shown.substr(at + question.size()), "\x1b[93m^C\x1b[0m\r\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"sistema3.txt"});
}

// Regression: Ctrl-Z left the shell in the program's colours. The attributes are reset before
// the stop, the colour in force comes back on continuing, and the run goes on as before.
TEST(Terminal, CtrlZThenContinueKeepsTheColours) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  int status = -1;
  const std::string yellow_on_black = "\x1b[93;40m";
  const std::string shown = run_on_terminal(dir,
                                            {{" Nome file dati input = ", "sistema3.txt\r"},
                                             {"(S/N)   ", "\x1a"},
                                             {yellow_on_black, "n\r"},
                                             {"(S/N)   ", "n\r"},
                                             {" Premere INVIO per visualizzare i risultati.", "\r"},
                                             {" Premere INVIO per chiudere il programma.", "\r"}},
                                            status, Job::kForeground);
  EXPECT_EQ(status, 0);
  const std::size_t question = shown.find("incompleta del sistema? (S/N)   ");
  ASSERT_NE(question, std::string::npos);
  const std::size_t reset = shown.find("\x1b[0m", question);
  ASSERT_NE(reset, std::string::npos);
  const std::size_t restored = shown.find(yellow_on_black, reset);
  ASSERT_NE(restored, std::string::npos);
  // Between the stop and the continuation only the terminal's echo of Ctrl-Z.
  const std::string between = shown.substr(reset + 4, restored - reset - 4);
  EXPECT_TRUE(between.empty() || between == "^Z" || between == "^Z\r\n") << between;
  EXPECT_NE(shown.find(" Incognita 3 = \x1b[92m    3.000000"), std::string::npos);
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

// The screens of a run with the lines that differ from run to run (elapsed time, date) blanked.
std::vector<Screen> steady_screens(const std::string& shown) {
  std::vector<Screen> screens = screens_of(shown, kRows, kColumns);
  for (Screen& screen : screens) {
    for (std::string& row : screen) {
      const std::string text = std::regex_replace(row, std::regex("\\{[^}]*\\}"), "");
      if (text.find("Tempo di esecuzione:") != std::string::npos ||
          text.find("Elaborazione effettuata il:") != std::string::npos) {
        row = "(varies)";
      }
    }
  }
  return screens;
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
      run_on_terminal(dir, dialogue, status_on, Job::kNone, {"GT_PROGRESS_DELAY_MS=0"}, 300);
  const std::string off =
      run_on_terminal(dir, dialogue, status_off, Job::kNone, {"GT_PROGRESS=off"}, 300);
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
  int status = -1;
  const std::string shown = run_on_terminal(dir, {}, status, Job::kNone, {}, 60, &input);
  EXPECT_EQ(status, 0);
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

// Regression: after Ctrl-Z and "bg" the run went on drawing its progress indicator, and the
// colours it restores on continuing, over the shell's screen. In the background it draws neither;
// back in the foreground, both come back.
TEST(Terminal, BackgroundJobDrawsNoProgressAndRestoresNoColours) {
  Workdir dir;
  const int n = 1000;
  dir.write("dati.txt", "TXT\n12 6\n" + std::to_string(n) + "\n" + diagonal_rows(n));
  const std::string indicator_end = "\x1b[K\r";
  int status = -1;
  const std::string shown =
      run_on_terminal(dir,
                      {{" Nome file dati input = ", "dati.txt\r"},
                       {indicator_end, "\x1a"},  // Ctrl-Z while the indicator shows
                       // The answer once the colours of the question are back.
                       {kToForeground, ""},
                       {"\x1b[93;40m", "n\r"},
                       {"(S/N)   ", "n\r"},
                       {" Premere INVIO per visualizzare i risultati.", "\r"},
                       {" Premere INVIO per chiudere il programma.", "\r"}},
                      status, Job::kBackgroundAfterStop, {"GT_PROGRESS_DELAY_MS=0"}, 300);
  EXPECT_EQ(status, 0);
  const std::size_t to_bg = shown.find(kToBackground);
  const std::size_t to_fg = shown.find(kToForeground);
  ASSERT_NE(to_bg, std::string::npos);
  ASSERT_NE(to_fg, std::string::npos);
  ASSERT_LT(to_bg, to_fg);
  const std::string before = shown.substr(0, to_bg);
  const std::string background =
      shown.substr(to_bg + kToBackground.size(), to_fg - to_bg - kToBackground.size());
  const std::string after = shown.substr(to_fg + kToForeground.size());

  // In the foreground: the indicator, then at the stop its erasing and the default attributes.
  EXPECT_NE(before.find(indicator_end), std::string::npos);
  EXPECT_NE(before.rfind("\x1b[0m\r\x1b[K\x1b[0m"), std::string::npos);
  // In the background: the run's own text, on to the question that it waits at, and no
  // indicator, no erasing of one, and no colours restored on continuing.
  EXPECT_EQ(background.find("\x1b[K"), std::string::npos) << background;
  EXPECT_FALSE(std::regex_search(background, std::regex("^\x1b\\[[0-9]+;[0-9]+m(?!\x1b\\[2J)")))
      << background.substr(0, 40);
  EXPECT_NE(background.find(" Vuoi la stampa a video della matrice incompleta del sistema? "),
            std::string::npos);
  // Back in the foreground: the colours of the question, then the indicator of later work.
  EXPECT_EQ(after.rfind("\x1b[93;40m", 0), 0u) << after.substr(0, 40);
  EXPECT_NE(after.find(indicator_end), std::string::npos);
}

}  // namespace
}  // namespace gt::testing
