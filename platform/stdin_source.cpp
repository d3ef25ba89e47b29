// Reading standard input, waiting where it is non-blocking.
#include "platform/stdin_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"
#include "text/run_error.h"

namespace gt::platform {

std::size_t StdinSource::refill(char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = retry_on_eintr([&] { return ::read(0, buffer, capacity); });
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor inherited in non-blocking mode: wait for the next bytes.
      pollfd p{0, POLLIN, 0};
      if (retry_on_eintr([&] { return poll(&p, 1, -1); }) < 0) throw text::os_error(errno);
      continue;
    }
    throw text::os_error(errno);
  }
}

}  // namespace gt::platform
