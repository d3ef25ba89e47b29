// The built program on a pseudo-terminal for the terminal tests: a dialogue typed as the
// screen asks for it (never after a fixed time), optionally as a job of a stand-in shell that
// continues it after each stop, and what the terminal showed, read back as screens.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"
#include "tests/terminal_screen.h"

namespace gt::testing {

// The terminal's size: the program fits its output to it, and the screens are read back at it.
constexpr int kRows = 40;
constexpr int kColumns = 100;

// The modes a process can set on a terminal, as tcgetattr gives them, are the same in both.
bool same_modes(const termios& a, const termios& b);

// What the stand-in shell writes when the job stops, saying whether the terminal then has the
// modes it had when the job started, as a shell needs them back.
constexpr char kStoppedModesBack[] = "[stopped, modes as before]";
constexpr char kStoppedModesKept[] = "[stopped, modes changed]";

// What the stand-in shell writes when it continues a job in the background (as "bg" does), and
// when it brings it back to the foreground (as "fg" does).
inline const std::string kToBackground = "<shell: bg>";
inline const std::string kToForeground = "<shell: fg>";

// One step of a dialogue on the terminal: once `wait_for` has appeared (its next occurrence
// after the previous step's), `keys` are typed.
struct Step {
  std::string wait_for;
  std::string keys;
};

// What the stand-in shell writes at each stop of its job with `name_stops`, naming the signal
// that stopped it: "<shell: stopped by SIGTTOU>", say.
std::string stop_note(int signal);

// How the job finds SIGTTOU when the stand-in shell starts it.
enum class Sigttou { kDefault, kIgnored, kBlocked };

struct TerminalOptions {
  bool as_job = false;                  // see shell_running()
  bool report_stop = false;             // see shell_running()
  bool background_after_stop = false;   // see shell_running(); with as_job
  bool start_in_background = false;     // see shell_running(); with as_job
  bool name_stops = false;              // see shell_running(); with as_job
  Sigttou sigttou = Sigttou::kDefault;  // with as_job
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
                         const TerminalOptions& options = {});

// The same for a dialogue of prompts and answers; returns everything the terminal showed.
// With `env` (entries "NAME=value"), the test build of the program runs, which reads them.
std::string run_on_terminal(const Workdir& dir,
                            const std::vector<std::pair<std::string, std::string>>& dialogue,
                            int& status, bool as_job = false,
                            const std::vector<std::string>& env = {}, int timeout_seconds = 60);

// The screens of a run with the lines that differ from run to run (elapsed time, date) blanked.
std::vector<Screen> steady_screens(const std::string& shown);

// The text of a screen row without its colour marks and trailing blanks.
std::string row_text(const std::string& row);

// The rows of the first screen of a run (up to the first clearing after the banner's), as text.
std::vector<std::string> first_screen(const std::string& shown);

// The program's texts that the tests wait for at the name prompt.
constexpr char kNamePrompt[] = " Nome file dati input = ";
constexpr char kLoaded[] = " Lettura e controllo del file di input completata.";
constexpr char kMissing[] = " Il file indicato non esiste, controllare e riprovare.";
constexpr char kBracketedPasteOn[] = "\x1b[?2004h";

// The last row that shows the name prompt, or "" when none does.
std::string last_name_row(const std::vector<std::string>& rows);

bool holds_row(const std::vector<std::string>& rows, const std::string& text);

}  // namespace gt::testing
