// System calls that a signal may interrupt are made again until they are not: a handled signal
// (a stop and a continue, say) must never turn into a failed read, write or lock.
#pragma once

#include <cerrno>

namespace gt::platform {

// Calls `call` until it returns anything but -1 with errno EINTR; returns what it returned last,
// errno intact.
template <typename Call>
auto retry_on_eintr(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace gt::platform
