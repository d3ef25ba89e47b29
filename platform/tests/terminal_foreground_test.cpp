// The manners of a job in the background of its terminal, on a pseudo-terminal whose session
// leader stands in for the shell: a job that a shell can continue is stopped by SIGTTOU before
// it writes and goes on once in the foreground; a job in an orphaned process group, which no
// shell can continue, goes on at once.
#include "platform/terminal_foreground.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/retry.h"
#include "testsupport/default_signals.h"

namespace gt::platform {
namespace {

void tell(int fd, const std::string& text) {
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(126);
}

// In a job of its own in the background: says whether it found itself there ("b", else "f"),
// waits for the foreground, then says whether it is there now ("F", else "B").
[[noreturn]] void background_job(int report) {
  tell(report, in_terminal_foreground() ? "f" : "b");
  await_terminal_foreground();
  tell(report, in_terminal_foreground() ? "F" : "B");
  _exit(0);
}

// What the job and its stand-in shell said, read for at most 20 seconds: the shell says "s" when
// the job stopped by SIGTTOU before it brings the job to the foreground.
std::string run_job(bool orphaned) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  int master = -1;
  const pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
  if (shell < 0) return "forkpty failed";
  if (shell == 0) {
    testsupport::default_signal_actions();
    alarm(20);
    close(report[0]);
    signal(SIGTTOU, SIG_IGN);  // the shell hands the terminal over from the background
    int go[2];
    if (pipe(go) != 0) _exit(126);
    const pid_t job = fork();
    if (job == 0) {
      signal(SIGTTOU, SIG_DFL);
      setpgid(0, 0);
      if (!orphaned) background_job(report[1]);
      // Once its parent has gone and been waited for, the job's group has no member whose
      // parent is in the session. (A parent still exiting counts as a member.)
      if (fork() != 0) _exit(0);
      char c = 0;
      if (retry_on_eintr([&] { return read(go[0], &c, 1); }) != 1) _exit(126);
      background_job(report[1]);
    }
    setpgid(job, job);
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(126);
    if (orphaned) tell(go[1], "g");
    if (WIFSTOPPED(status)) {
      tell(report[1], WSTOPSIG(status) == SIGTTOU ? "s" : "?");
      tcsetpgrp(0, job);
      kill(-job, SIGCONT);
      waitpid(job, &status, 0);
    }
    pause();  // the session stays until the test has read the job's words
    _exit(0);
  }
  close(report[1]);
  std::string said;
  for (int rounds = 0; rounds < 200 && said.size() < 3 && said.find('B') == std::string::npos;
       ++rounds) {
    pollfd p{report[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (retry_on_eintr([&] { return read(report[0], &c, 1); }) != 1) break;
    said += c;
    if (orphaned && said.size() == 2) break;
  }
  close(report[0]);
  kill(shell, SIGKILL);
  waitpid(shell, nullptr, 0);
  close(master);
  return said;
}

TEST(TerminalForeground, AJobInTheBackgroundStopsUnlessItsGroupIsOrphaned) {
  // Stopped by SIGTTOU, then in the foreground.
  EXPECT_EQ(run_job(false), "bsF");
  // Still in the background, and on at once.
  EXPECT_EQ(run_job(true), "bB");
}

}  // namespace
}  // namespace gt::platform
