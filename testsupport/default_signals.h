// For a child process about to run the program or the code under test: every signal that can
// end or stop it back to its default action and none blocked, whatever the test runner was
// started with (a shell that ignores INT and QUIT for a background job, nohup's HUP). The
// program keeps a signal that it inherits as ignored, so a test that expects a signal to end it
// must hand that signal over with its default action. The crash signals are left to whatever
// watches over the tests (a sanitizer's handlers).
#pragma once

#include <signal.h>

namespace gt::testsupport {

inline void default_signal_actions() noexcept {
  for (int sig = 1; sig < 32; ++sig) {
    switch (sig) {
      case SIGKILL:
      case SIGSTOP:
      case SIGSEGV:
      case SIGBUS:
      case SIGFPE:
      case SIGILL:
      case SIGABRT:
      case SIGTRAP:
      case SIGSYS:
        continue;
      default:
        signal(sig, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace gt::testsupport
