// Runs a piece of code in a forked child with its standard streams on pipes, for the parts of
// the platform that end the process or own its standard input and output.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "testsupport/default_signals.h"

namespace gt::platform::child {

struct ChildResult {
  int status = -1;  // exit status, or 128 + the signal that ended the child
  int signal = 0;   // the signal that ended the child, 0 when it exited
  std::string out;
  std::string err;
};

// Writes `text` to standard output at once, as a signal handler or exit hook may.
inline void say(const char* text) noexcept {
  ssize_t n = ::write(1, text, std::char_traits<char>::length(text));
  (void)n;
}

inline ChildResult run_child(const std::string& input, const std::function<void()>& body) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    testsupport::default_signal_actions();
    alarm(20);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    body();
    std::exit(0);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Small inputs only: they fit in the pipe without waiting for the child.
  if (!input.empty() && write(in[1], input.data(), input.size()) != (ssize_t)input.size()) {
    std::abort();
  }
  close(in[1]);
  ChildResult r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return r;
}

}  // namespace gt::platform::child
