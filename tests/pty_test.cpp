// The built program on a pseudo-terminal: its output is read back as a screen, and every line
// of a run's transcript is checked with its foreground and background colours.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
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

// The terminal's size: the program fits its output to it, and the screens are read back at it.
constexpr int kRows = 40;
constexpr int kColumns = 100;

// The modes a process can set on a terminal, as tcgetattr gives them.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// What the stand-in shell writes when the job stops, saying whether the terminal then has the
// modes it had when the job started, as a shell needs them back.
constexpr char kStoppedModesBack[] = "[stopped, modes as before]";
constexpr char kStoppedModesKept[] = "[stopped, modes changed]";

// What the stand-in shell writes when it continues a job in the background (as "bg" does), and
// when it brings it back to the foreground (as "fg" does).
const std::string kToBackground = "<shell: bg>";
const std::string kToForeground = "<shell: fg>";

void shell_says(const std::string& text) {
  if (write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(126);
}

// The program run as a shell runs a job: in a process group of its own in the terminal's
// foreground, with a stand-in shell that continues it (as "fg" does) whenever it stops. Only
// then does Ctrl-Z stop it: a stop from the terminal is dropped for a process group that no
// shell of its session could continue. With `report_stop`, the shell writes one of the lines
// above at each stop, as a shell writes its job's state. With `background_after_stop`, the
// shell continues the job in the background after its first stop, writing kToBackground; at
// its next stop (reading the terminal from the background) it writes kToForeground and brings
// it back to the foreground.
void shell_running(const char* binary, bool report_stop, bool background_after_stop) {
  signal(SIGTTOU, SIG_IGN);
  termios start{};
  tcgetattr(0, &start);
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
      if (background_after_stop && stops == 1) {
        shell_says(kToBackground);
        kill(-job, SIGCONT);
        continue;
      }
      if (background_after_stop) shell_says(kToForeground);
      if (report_stop) {
        termios now{};
        const bool back = tcgetattr(0, &now) == 0 && same_modes(now, start);
        const std::string note =
            std::string("\n") + (back ? kStoppedModesBack : kStoppedModesKept) + "\n";
        if (write(1, note.data(), note.size()) < 0) _exit(126);
      }
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
      continue;
    }
    _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus));
  }
}

// One step of a dialogue on the terminal: once `wait_for` has appeared (its next occurrence
// after the previous step's), `keys` are typed.
struct Step {
  std::string wait_for;
  std::string keys;
};

struct TerminalOptions {
  bool as_job = false;                 // see shell_running()
  bool report_stop = false;            // see shell_running()
  bool background_after_stop = false;  // see shell_running(); with as_job
  // Standard input a file holding this instead of the terminal.
  std::optional<std::string> piped_input;
  // Extra environment entries "NAME=value"; they override TERM=xterm and INPUTRC=/dev/null,
  // which every run gets so that readline sees the same terminal and no settings of the user.
  std::vector<std::string> env;
  bool test_build = false;  // the test build of the program, which reads its hooks from env
  int timeout_seconds = 60;
};

struct TerminalRun {
  std::string shown;  // everything the terminal showed
  int status = -1;
  termios modes_before{};  // the terminal's modes before the program started
  termios modes_after{};   // and after it ended
  bool finished = false;   // the program ended by itself before the time limit
};

// Runs the program on a pseudo-terminal in `dir`, typing each step's keys once its text has
// appeared. Waits on the screen's contents, never for a fixed time.
TerminalRun run_terminal(const Workdir& dir, const std::vector<Step>& steps,
                         const TerminalOptions& options = {}) {
  const std::string program = program_path(options.test_build);
  const char* binary = program.c_str();
  Workdir io;
  if (options.piped_input) io.write("stdin", *options.piped_input);
  const std::string stdin_path = io.file("stdin");
  TerminalRun result;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(slave, &result.modes_before);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(master);
    testsupport::default_signal_actions();
    if (login_tty(slave) != 0 || chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    setenv("INPUTRC", "/dev/null", 1);
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    if (options.piped_input) {
      const int fd = open(stdin_path.c_str(), O_RDONLY);
      if (fd < 0 || dup2(fd, 0) != 0) _exit(126);
      close(fd);
    }
    if (options.as_job) {
      shell_running(binary, options.report_stop, options.background_after_stop);
    }
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string& shown = result.shown;
  std::size_t step = 0, searched_from = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (step < steps.size()) {
      std::size_t at = shown.find(steps[step].wait_for, searched_from);
      if (at != std::string::npos) {
        searched_from = at + steps[step].wait_for.size();
        const std::string& typed = steps[step].keys;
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
      result.finished = true;
      break;  // EIO once the program has closed the terminal
    }
  }
  EXPECT_EQ(step, steps.size()) << "not every prompt appeared:\n" << shown;
  int wstatus = 0;
  if (waitpid(pid, &wstatus, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  tcgetattr(master, &result.modes_after);
  close(master);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

// The same for a dialogue of prompts and answers; returns everything the terminal showed.
// With `env` (entries "NAME=value"), the test build of the program runs, which reads them.
std::string run_on_terminal(const Workdir& dir,
                            const std::vector<std::pair<std::string, std::string>>& dialogue,
                            int& status, bool as_job = false,
                            const std::vector<std::string>& env = {}, int timeout_seconds = 60) {
  std::vector<Step> steps;
  for (const auto& [prompt, answer] : dialogue) steps.push_back({prompt, answer});
  TerminalOptions options;
  options.as_job = as_job;
  options.env = env;
  options.test_build = !env.empty();
  options.timeout_seconds = timeout_seconds;
  TerminalRun run = run_terminal(dir, steps, options);
  status = run.status;
  return run.shown;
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
                                            status, true);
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

// The text of a screen row without its colour marks and trailing blanks.
std::string row_text(const std::string& row) {
  std::string text = std::regex_replace(row, std::regex("\\{[^}]*\\}"), "");
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The rows of the first screen of a run (up to the first clearing after the banner's), as text.
std::vector<std::string> first_screen(const std::string& shown) {
  const std::vector<Screen> screens = screens_of(shown, kRows, kColumns);
  std::vector<std::string> rows;
  if (screens.size() < 2) return rows;
  for (const std::string& row : screens[1]) rows.push_back(row_text(row));
  return rows;
}

constexpr char kNamePrompt[] = " Nome file dati input = ";
constexpr char kLoaded[] = " Lettura e controllo del file di input completata.";
constexpr char kMissing[] = " Il file indicato non esiste, controllare e riprovare.";
constexpr char kBracketedPasteOn[] = "\x1b[?2004h";

// The last row that shows the name prompt, or "" when none does.
std::string last_name_row(const std::vector<std::string>& rows) {
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (row->rfind(kNamePrompt, 0) == 0) return *row;
  }
  return "";
}

bool holds_row(const std::vector<std::string>& rows, const std::string& text) {
  return std::find(rows.begin(), rows.end(), text) != rows.end();
}

// After a unique prefix and Tab, the run's screens are those of the name typed in full.
TEST(Terminal, TabCompletesAUniquePrefixAsTheNameTypedInFull) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  dir.add_example("sistema1.txt");
  const std::vector<Step> rest = {{"(S/N)   ", "S\r"},
                                  {"(S/N)   ", "S\r"},
                                  {" Premere INVIO per visualizzare i risultati.", "\r"},
                                  {" Premere INVIO per chiudere il programma.", "\r"}};
  std::vector<Step> completed = {{kNamePrompt, "sistema3\t"}, {".txt", "\r"}};
  std::vector<Step> typed = {{kNamePrompt, "sistema3.txt\r"}};
  completed.insert(completed.end(), rest.begin(), rest.end());
  typed.insert(typed.end(), rest.begin(), rest.end());
  const TerminalRun with_tab = run_terminal(dir, completed);
  const TerminalRun in_full = run_terminal(dir, typed);
  EXPECT_EQ(with_tab.status, 0);
  EXPECT_EQ(in_full.status, 0);
  EXPECT_EQ(last_name_row(first_screen(with_tab.shown)), " Nome file dati input = sistema3.txt");
  const std::vector<Screen> a = steady_screens(with_tab.shown);
  const std::vector<Screen> b = steady_screens(in_full.shown);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    EXPECT_EQ(a[i], b[i]);
  }
}

// Editing at the name prompt: completion takes the whole line as one name, as the program opens
// it, and the line can be edited and recalled. Each case ends with Ctrl-C at the next prompt.
TEST(Terminal, NameLineEditing) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each holds the sample system, in folders as named
    std::vector<Step> name_steps;    // from the first prompt on
    const char* name_row;            // the last prompt row, with what the line held
    bool loads;                      // the file opened, or "non esiste" followed
    const char* home = nullptr;      // a file put in a folder that HOME names
    std::vector<std::string> env = {};
  };
  const std::string fifty = std::string(46, 'n') + ".txt";
  const std::string fifty_row = std::string(kNamePrompt) + fifty + "0123456789";
  const std::vector<Case> cases = {
      {"a prefix of a name holding blanks completes to it",
       {"dati.txt", "dati di prova.txt"},
       {{kNamePrompt, "dati d\t"}, {"prova.txt", "\r"}},
       " Nome file dati input = dati di prova.txt",
       true},
      {"a folder takes a slash and no blank, and its files complete",
       {"cartella/sistema3.txt"},
       {{kNamePrompt, "car\t"}, {"tella/", "\t"}, {"sistema3.txt", "\r"}},
       " Nome file dati input = cartella/sistema3.txt",
       true},
      {"a leading ~ names the working folder's file, as the program opens it",
       {"~dati/sistema3.txt"},
       {{kNamePrompt, "~d\t"}, {"ati/", "\t"}, {"sistema3.txt", "\r"}},
       " Nome file dati input = ~dati/sistema3.txt",
       true},
      {"~ offers nothing from the home folder",
       {"sistema3.txt"},
       {{kNamePrompt, "~/sis\t"}, {"\x07", "\r"}},
       " Nome file dati input = ~/sis",
       false,
       "sistema3.txt"},
      {"the arrow keys move within the line",
       {"sistema3.txt"},
       {{kNamePrompt, "sistema3txt\x1b[D\x1b[D\x1b[D.\r"}},
       " Nome file dati input = sistema3.txt",
       true},
      {"the up arrow recalls a name typed before",
       {"sistema3.txt"},
       {{kNamePrompt, "sistema3.tx\r"},
        {"riprovare.", ""},
        {kNamePrompt, "\x1b[A"},
        {"sistema3.tx", "t\r"}},
       " Nome file dati input = sistema3.txt",
       true},
      {"a name beyond ASCII, in the C locale, completes and loads",
       {"citt\xc3\xa0.txt"},
       {{kNamePrompt, "cit\t"}, {".txt", "\r"}},
       " Nome file dati input = citt?.txt",  // the screen shows a '?' for a letter beyond ASCII
       true,
       nullptr,
       {"LC_ALL=C"}},
      {"Ctrl-Z where no shell could continue the program stops nothing: the line is redrawn",
       {"sistema3.txt"},
       {{kNamePrompt, "sist"},
        {"sist", "\x1a"},
        {"^Z", ""},
        {kNamePrompt, ""},
        {"sist", "ema3.txt\r"}},
       " Nome file dati input = sistema3.txt",
       true},
      {"a line longer than 50 characters is cut to its first 50",
       {fifty},
       {{kNamePrompt, fifty + "0123456789\r"}},
       fifty_row.c_str(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    for (const std::string& file : c.files) {
      dir.write(file, "VGA\n12 6\n3\n4 -2 4 12\n3 -6 8 15\n7 3 -8 -11\n");
    }
    Workdir home;
    TerminalOptions options;
    options.env = c.env;
    if (c.home != nullptr) {
      home.write(c.home, "VGA\n12 6\n1\n2 4\n");
      options.env.push_back("HOME=" + home.path());
    }
    std::vector<Step> steps = c.name_steps;
    if (c.loads) {
      steps.push_back({"(S/N)   ", "\x03"});
    } else {
      steps.push_back({"riprovare.", ""});
      steps.push_back({kNamePrompt, "\x03"});
    }
    const TerminalRun run = run_terminal(dir, steps, options);
    EXPECT_EQ(run.status, 130);
    const std::vector<std::string> rows = first_screen(run.shown);
    std::vector<std::string> prompt_rows;
    for (const std::string& row : rows) {
      if (row.rfind(kNamePrompt, 0) == 0) prompt_rows.push_back(row);
    }
    // The prompt that took the name is the last one, or the one before the ending Ctrl-C's.
    ASSERT_GE(prompt_rows.size(), c.loads ? 1u : 2u) << run.shown;
    EXPECT_EQ(prompt_rows[prompt_rows.size() - (c.loads ? 1 : 2)], c.name_row) << run.shown;
    EXPECT_EQ(holds_row(rows, kLoaded), c.loads);
    if (!c.loads) {
      EXPECT_TRUE(holds_row(rows, kMissing));
    }
  }
}

// Ctrl-C while readline holds the terminal: the modes of before the run, the echo of Ctrl-C,
// the default attributes and a line of its own for the shell, and status 130.
TEST(Terminal, CtrlCAtTheNamePromptGivesTheTerminalBack) {
  Workdir dir;
  const TerminalRun run = run_terminal(dir, {{kNamePrompt, "sist"}, {"sist", "\x03"}});
  EXPECT_EQ(run.status, 130);
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
  EXPECT_THAT(run.shown,
              ::testing::EndsWith(std::string(kNamePrompt) + "\x1b[93msist^C\x1b[0m\r\n"));
  EXPECT_EQ(run.shown.find(kBracketedPasteOn), std::string::npos);
}

// Ctrl-Z while readline holds the terminal: the shell gets the modes of before the run while
// the program is stopped; after "fg" the prompt and the typed text are drawn again, readline
// has the terminal again (the rest of the name is echoed once), and the name can be finished.
TEST(Terminal, CtrlZAtTheNamePromptThenContinueRedrawsTheLine) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  TerminalOptions options;
  options.as_job = true;
  options.report_stop = true;
  const TerminalRun run = run_terminal(dir,
                                       {{kNamePrompt, "sist"},
                                        {"sist", "\x1a"},
                                        {kStoppedModesBack, ""},
                                        {kNamePrompt, ""},
                                        {"sist", "ema3.txt\r"},
                                        {"(S/N)   ", "\x03"}},
                                       options);
  EXPECT_EQ(run.status, 130);
  EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
  EXPECT_EQ(run.shown.find(kStoppedModesKept), std::string::npos);
  const std::vector<std::string> rows = first_screen(run.shown);
  const auto stop = std::find(rows.begin(), rows.end(), kStoppedModesBack);
  ASSERT_NE(stop, rows.end()) << run.shown;
  ASSERT_NE(stop, rows.begin());
  ASSERT_LT(stop + 3, rows.end());
  EXPECT_EQ(*(stop - 1), " Nome file dati input = sist^Z");
  EXPECT_EQ(*(stop + 1), " Nome file dati input = sistema3.txt");
  EXPECT_EQ(*(stop + 2), "");
  EXPECT_EQ(*(stop + 3), kLoaded);
}

// Ctrl-D on an empty name line ends the input, as it always has: the report, status 217, and
// the terminal's modes as before.
TEST(Terminal, CtrlDOnAnEmptyNameLineEndsWithTheReport) {
  Workdir dir;
  const TerminalRun run = run_terminal(dir, {{kNamePrompt, "\x04"}});
  EXPECT_EQ(run.status, 217);
  EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
  const std::size_t prompt = run.shown.rfind(kNamePrompt);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_TRUE(std::regex_match(
      run.shown.substr(prompt + std::strlen(kNamePrompt)),
      std::regex("\x1b\\[93m\x1b\\[0m\r\nAn unhandled exception occurred at \\$[0-9A-F]{8}:\r\n"
                 "EInOutError: Read past end of file\r\n(  \\$[0-9A-F]{8}\r\n)+\r\n")))
      << run.shown;
}

// A pasted block reaches the terminal with CR line ends; the lines after the name arrive while
// readline holds the terminal, unechoed. They answer one prompt each without further input,
// and the screens are those of the same answers typed one by one.
TEST(Terminal, PastedLinesAnswerOnePromptEach) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  const std::vector<Step> closing = {{" Premere INVIO per visualizzare i risultati.", "\r"},
                                     {" Premere INVIO per chiudere il programma.", "\r"}};
  std::vector<Step> pasted = {{kNamePrompt, "sistema3.txt\rS\rS\r"}};
  std::vector<Step> typed = {
      {kNamePrompt, "sistema3.txt\r"}, {"(S/N)   ", "S\r"}, {"(S/N)   ", "S\r"}};
  pasted.insert(pasted.end(), closing.begin(), closing.end());
  typed.insert(typed.end(), closing.begin(), closing.end());
  const TerminalRun paste = run_terminal(dir, pasted);
  const TerminalRun one_by_one = run_terminal(dir, typed);
  EXPECT_EQ(paste.status, 0);
  EXPECT_EQ(one_by_one.status, 0);
  EXPECT_EQ(paste.shown.find(kBracketedPasteOn), std::string::npos);
  // Each answer stands after its question, in yellow.
  EXPECT_NE(paste.shown.find("incompleta del sistema? (S/N)   \x1b[93mS\r\n"), std::string::npos);
  EXPECT_NE(paste.shown.find("globale/completa del sistema? (S/N)   \x1b[93mS\r\n"),
            std::string::npos);
  const std::vector<Screen> a = steady_screens(paste.shown);
  const std::vector<Screen> b = steady_screens(one_by_one.shown);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    EXPECT_EQ(a[i], b[i]);
  }
}

// Readline reads the user's inputrc, so that the user's key bindings work; the program's own
// settings come after it: here a binding types a folder's name, the folder still takes its
// slash and bracketed paste stays off.
TEST(Terminal, UserInputrcIsReadAndTheProgramSettingsComeAfter) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  dir.write("cartella/sistema3.txt", dir.read("sistema3.txt"));
  Workdir settings;
  settings.write("inputrc",
                 "set enable-bracketed-paste on\n"
                 "set mark-directories off\n"
                 "\"\\C-t\": \"cartella\"\n");
  TerminalOptions options;
  options.env = {"INPUTRC=" + settings.file("inputrc")};
  const TerminalRun run = run_terminal(dir,
                                       {{kNamePrompt, "\x14"},
                                        {"cartella", "\t"},
                                        {"/", "\t"},
                                        {"3.txt", "\r"},
                                        {"(S/N)   ", "\x03"}},
                                       options);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.shown.find(kBracketedPasteOn), std::string::npos);
  const std::vector<std::string> rows = first_screen(run.shown);
  EXPECT_EQ(last_name_row(rows), " Nome file dati input = cartella/sistema3.txt");
  EXPECT_TRUE(holds_row(rows, kLoaded));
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

// Regression: after Ctrl-Z and "bg" the run went on drawing its progress indicator, and the
// colours it restores on continuing, over the shell's screen. In the background it draws neither;
// back in the foreground, both come back.
TEST(Terminal, BackgroundJobDrawsNoProgressAndRestoresNoColours) {
  Workdir dir;
  const int n = 1000;
  dir.write("dati.txt", "TXT\n12 6\n" + std::to_string(n) + "\n" + diagonal_rows(n));
  const std::string indicator_end = "\x1b[K\r";
  TerminalOptions options;
  options.as_job = true;
  options.background_after_stop = true;
  options.env = {"GT_PROGRESS_DELAY_MS=0"};
  options.test_build = true;
  options.timeout_seconds = 300;
  const TerminalRun run =
      run_terminal(dir,
                   {{" Nome file dati input = ", "dati.txt\r"},
                    {indicator_end, "\x1a"},  // Ctrl-Z while the indicator shows
                    // The answer once the colours of the question are back.
                    {kToForeground, ""},
                    {"\x1b[93;40m", "n\r"},
                    {"(S/N)   ", "n\r"},
                    {" Premere INVIO per visualizzare i risultati.", "\r"},
                    {" Premere INVIO per chiudere il programma.", "\r"}},
                   options);
  const std::string& shown = run.shown;
  EXPECT_EQ(run.status, 0);
  const std::size_t to_bg = shown.find(kToBackground);
  const std::size_t to_fg = shown.find(kToForeground);
  ASSERT_NE(to_bg, std::string::npos);
  ASSERT_NE(to_fg, std::string::npos);
  ASSERT_LT(to_bg, to_fg);
  const std::string before = shown.substr(0, to_bg);
  const std::string background =
      shown.substr(to_bg + kToBackground.size(), to_fg - to_bg - kToBackground.size());
  const std::string after = shown.substr(to_fg + kToForeground.size());

  // In the foreground: the indicator, erased after it was last drawn (at the stop, or by the
  // end of its work when that came first), and the default attributes as the stop leaves them.
  const std::size_t last_drawn = before.rfind(indicator_end);
  ASSERT_NE(last_drawn, std::string::npos);
  EXPECT_NE(before.find("\x1b[0m\r\x1b[K", last_drawn), std::string::npos);
  EXPECT_THAT(before, ::testing::EndsWith("\x1b[0m"));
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
