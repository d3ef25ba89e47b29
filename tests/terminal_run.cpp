// Running the program on a pseudo-terminal, as itself or as a job of a stand-in shell.
#include "tests/terminal_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "platform/retry.h"
#include "testsupport/default_signals.h"

namespace gt::testing {
namespace {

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
// it back to the foreground. With `start_in_background` the job starts in the background, as
// "&" starts it, and at its first stop the shell writes kToForeground and brings it to the
// foreground. With `name_stops` the shell writes stop_note() at each stop. The job finds SIGTTOU
// as `sigttou` says. The terminal is the one of standard output: standard input may be a file.
void shell_running(const char* binary, const TerminalOptions& options) {
  signal(SIGTTOU, SIG_IGN);
  termios start{};
  tcgetattr(1, &start);
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    if (!options.start_in_background) tcsetpgrp(1, getpid());
    signal(SIGTTOU, options.sigttou == Sigttou::kIgnored ? SIG_IGN : SIG_DFL);
    if (options.sigttou == Sigttou::kBlocked) {
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
    }
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(job, job);
  if (!options.start_in_background) tcsetpgrp(1, job);
  int stops = 0;
  for (;;) {
    int wstatus = 0;
    if (waitpid(job, &wstatus, WUNTRACED) != job) _exit(126);
    if (WIFSTOPPED(wstatus)) {
      ++stops;
      tcsetpgrp(1, getpgrp());
      if (options.name_stops) shell_says(stop_note(WSTOPSIG(wstatus)));
      if (options.background_after_stop && stops == 1) {
        shell_says(kToBackground);
        kill(-job, SIGCONT);
        continue;
      }
      if (options.background_after_stop || (options.start_in_background && stops == 1)) {
        shell_says(kToForeground);
      }
      if (options.report_stop) {
        termios now{};
        const bool back = tcgetattr(1, &now) == 0 && same_modes(now, start);
        const std::string note =
            std::string("\n") + (back ? kStoppedModesBack : kStoppedModesKept) + "\n";
        if (write(1, note.data(), note.size()) < 0) _exit(126);
      }
      tcsetpgrp(1, job);
      kill(-job, SIGCONT);
      continue;
    }
    _exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus));
  }
}

}  // namespace

std::string stop_note(int signal) {
  return std::string("<shell: stopped by SIG") + sigabbrev_np(signal) + ">";
}

// The modes a process can set on a terminal, as tcgetattr gives them.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// Runs the program on a pseudo-terminal in `dir`, typing each step's keys once its text has
// appeared. Waits on the screen's contents, never for a fixed time.
TerminalRun run_terminal(const Workdir& dir, const std::vector<Step>& steps,
                         const TerminalOptions& options) {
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
    if (options.as_job) shell_running(binary, options);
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
                            int& status, bool as_job, const std::vector<std::string>& env,
                            int timeout_seconds) {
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

}  // namespace gt::testing
