// The write loop with its wait on a full non-blocking descriptor.
#include "platform/write_all.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/retry.h"

namespace gt::platform {
namespace {

int64_t monotonic_ms() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until `fd` takes more bytes, reports an error or hangs up (the write that follows tells
// which), for at most `timeout_ms` (negative: no limit). False when the time ran out first.
bool wait_for_room(int fd, int timeout_ms, int& err) noexcept {
  pollfd p{fd, POLLOUT, 0};
  const int n = retry_on_eintr([&] { return poll(&p, 1, timeout_ms); });
  if (n < 0) {
    err = errno;
    return false;
  }
  if (n == 0) {
    err = EAGAIN;
    return false;
  }
  return true;
}

}  // namespace

int write_all(int fd, const char* data, std::size_t size, int wait_limit_ms,
              std::size_t* written) noexcept {
  const int saved = errno;
  const int64_t deadline = wait_limit_ms >= 0 ? monotonic_ms() + wait_limit_ms : 0;
  int err = 0;
  std::size_t done = 0;
  bool ready = false;  // poll() said there was room since the last write that took bytes
  while (size > 0) {
    const ssize_t n = retry_on_eintr([&] { return ::write(fd, data, size); });
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      done += static_cast<std::size_t>(n);
      ready = false;
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      err = errno;
      break;
    }
    if (n == 0 && ready) {
      err = ENOSPC;
      break;
    }
    // Full, or a device that took nothing this time: wait for room.
    int timeout = -1;
    if (wait_limit_ms >= 0) {
      const int64_t left = deadline - monotonic_ms();
      if (left <= 0) {
        err = EAGAIN;
        break;
      }
      timeout = static_cast<int>(left);
    }
    if (!wait_for_room(fd, timeout, err)) break;
    ready = true;
  }
  if (written != nullptr) *written = done;
  errno = saved;
  return err;
}

}  // namespace gt::platform
