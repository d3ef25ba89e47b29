// The foreground of the terminal. The stop is the kernel's own: tcdrain(3) from a process group
// in the background makes the kernel send SIGTTOU to that group unless SIGTTOU is ignored or
// blocked (then the call goes through) or the group is orphaned (then it fails with EIO), and
// after a continuation the call is made again, so that a job continued in the background
// stops again.
#include "platform/terminal_foreground.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace gt::platform {

bool in_terminal_foreground() noexcept {
  const int saved = errno;
  const pid_t foreground = tcgetpgrp(1);
  errno = saved;
  return foreground < 0 || foreground == getpgrp();
}

void await_terminal_foreground() noexcept {
  if (in_terminal_foreground()) return;
  const int saved = errno;
  // A continuation whose handler has no SA_RESTART ends the call with EINTR: it is made again.
  while (tcdrain(1) != 0 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace gt::platform
