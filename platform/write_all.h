// The one loop that hands a whole text to a descriptor, for the console, the error report and
// the files alike: a write that a signal interrupts is made again, and a non-blocking descriptor
// that is full (EAGAIN) is waited on with poll() until it takes more, so that a slow reader slows
// the program down instead of failing it. A descriptor that takes nothing although poll() says
// it has room (a full device) fails with ENOSPC instead of being tried for ever.
#pragma once

#include <cstddef>

namespace gt::platform {

// Waiting for room as long as it takes.
constexpr int kWaitForever = -1;

// Writes the `size` bytes at `data` to `fd`. With `wait_limit_ms` >= 0 the waiting for room
// stops once it has taken that many milliseconds in all, and the rest stays unwritten: for a
// signal handler's tidying, which a stalled reader must not hold up. Async-signal-safe, errno
// intact. Returns 0 when every byte was written, else the error number of the failure (EAGAIN
// when the wait ran out). `written`, when given, gets the number of bytes that went out, all of
// them or those before the failure.
int write_all(int fd, const char* data, std::size_t size, int wait_limit_ms = kWaitForever,
              std::size_t* written = nullptr) noexcept;

}  // namespace gt::platform
