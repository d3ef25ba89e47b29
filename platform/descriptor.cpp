// Closing a descriptor once, and the /proc path of an open file.
#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace gt::platform {

void Descriptor::reset(int fd) noexcept {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

int Descriptor::close() noexcept {
  const int fd = release();
  if (fd < 0) return EBADF;
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

std::string proc_path(int fd) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return access(path, F_OK) == 0 ? std::string(path) : std::string();
}

}  // namespace gt::platform
