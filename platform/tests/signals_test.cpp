// Signals that end the run: hooks run and the program ends by the signal; a broken pipe and the
// file-size limit are failed writes.
#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exit_hooks.h"
#include "platform/tests/child_process.h"

namespace gt::platform {
namespace {

using child::run_child;

using child::say;
void hook() noexcept { say("[hook]"); }
void tidier(bool always_new_line) noexcept { say(always_new_line ? "[tidy+nl]" : "[tidy]"); }

// Every signal that ends a process runs the tidying and the exit hooks, then ends the process by
// that same signal, so that a shell sees it (and a script stops after Ctrl-C).
TEST(Signals, EndingSignalsRunTheHooksAndEndTheProgramByTheSignal) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT}) {
    SCOPED_TRACE(sig);
    auto r = run_child("", [sig] {
      // No core file from the signals whose default action writes one.
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      install_signal_handlers();
      set_terminal_tidier(tidier);
      add_exit_hook(hook);
      raise(sig);
      say("[not reached]");
      _exit(1);
    });
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(r.out, std::string(sig == SIGINT ? "[tidy+nl]" : "[tidy]") + "[hook]");
  }
}

bool ignored(int sig) {
  struct sigaction current;
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void stop_callback() noexcept {}

// Regression: under nohup a hang-up ended the run, and Ctrl-C ended a job that a shell had
// started in the background with INT and QUIT ignored. A signal that comes ignored stays
// ignored; the others, in the same process, still end it.
TEST(Signals, SignalsInheritedAsIgnoredStayIgnored) {
  struct Case {
    const char* name;
    std::vector<int> ignored;  // at start
    std::vector<int> raised;   // afterwards, in this order
    int ended_by;              // 0: the program goes on
  };
  const Case cases[] = {
      {"nohup", {SIGHUP}, {SIGHUP}, 0},
      {"background job of a shell without job control", {SIGINT, SIGQUIT}, {SIGINT, SIGQUIT}, 0},
      {"every ending signal",
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
        SIGPWR, SIGXCPU, SIGSTKFLT},
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
        SIGPWR, SIGXCPU, SIGSTKFLT},
       0},
      {"a stop from the terminal", {SIGTSTP}, {SIGTSTP}, 0},
      {"nohup, then TERM", {SIGHUP}, {SIGHUP, SIGTERM}, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_child("", [&c] {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      for (int sig : c.ignored) signal(sig, SIG_IGN);
      install_signal_handlers();
      install_job_control_handlers(stop_callback, stop_callback);
      for (int sig : c.ignored) {
        if (!ignored(sig)) _exit(3);
      }
      // Those that did not come ignored are the program's own.
      for (int sig : {SIGHUP, SIGINT, SIGTSTP, SIGCONT}) {
        struct sigaction current;
        sigaction(sig, nullptr, &current);
        const bool expected_ignored =
            std::find(c.ignored.begin(), c.ignored.end(), sig) != c.ignored.end();
        if (!expected_ignored && (current.sa_handler == SIG_IGN || current.sa_handler == SIG_DFL)) {
          _exit(4);
        }
      }
      set_terminal_tidier(tidier);
      add_exit_hook(hook);
      for (int sig : c.raised) raise(sig);
      say("[went on]");
      _exit(0);
    });
    if (c.ended_by == 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "[went on]");
    } else {
      EXPECT_EQ(r.signal, c.ended_by);
      EXPECT_EQ(r.out, "[tidy][hook]");
    }
  }
}

TEST(Signals, BrokenPipeAndFileSizeLimitAreFailedWritesNotSignals) {
  auto pipe_end = run_child("", [] {
    install_signal_handlers();
    int p[2];
    if (pipe(p) != 0) _exit(2);
    close(p[0]);
    ssize_t n = ::write(p[1], "x", 1);
    _exit(n < 0 && errno == EPIPE ? 0 : 1);
  });
  EXPECT_EQ(pipe_end.status, 0);

  // Regression: a file-size limit killed the run (SIGXFSZ) instead of reporting a full disk.
  auto size_limit = run_child("", [] {
    install_signal_handlers();
    rlimit small{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
    char name[] = "/tmp/gt-fsize-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) _exit(3);
    unlink(name);
    std::string block(8192, 'x');
    ssize_t first = ::write(fd, block.data(), block.size());
    ssize_t second = ::write(fd, block.data(), block.size());
    _exit(first == 4096 && second < 0 && errno == EFBIG ? 0 : 1);
  });
  EXPECT_EQ(size_limit.signal, 0);
  EXPECT_EQ(size_limit.status, 0);
}

}  // namespace
}  // namespace gt::platform
