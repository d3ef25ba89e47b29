// Closing a descriptor once, and the /proc path of an open file.
#include "platform/descriptor.h"

#include <cerrno>
#include <cstdio>

#include "platform/system_calls.h"

namespace gt::platform {

void Descriptor::reset(int fd) noexcept {
  if (fd_ >= 0) sys::release(fd_);
  fd_ = fd;
}

int Descriptor::close() noexcept {
  const int fd = release();
  if (fd < 0) return EBADF;
  if (sys::close(fd) != 0) return errno;
  return 0;
}

std::string proc_path(int fd) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return sys::exists(path) ? std::string(path) : std::string();
}

}  // namespace gt::platform
