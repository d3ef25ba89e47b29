// The one owner of a file descriptor in the layer: a descriptor is closed exactly once, by
// close() where the caller must know the outcome, or quietly when its owner goes. On Linux the
// descriptor is released even when close(2) is interrupted, so EINTR counts as closed and the
// call is never made again. Also the path through which the kernel reaches an open file.
#pragma once

#include <string>
#include <utility>

namespace gt::platform {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  // Closes the descriptor held (quietly) and takes `fd` in its place.
  void reset(int fd = -1) noexcept;
  // Hands the descriptor over to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor; returns 0 or the errno of the failure (EBADF when none is held).
  int close() noexcept;

 private:
  int fd_ = -1;
};

// The path by which the kernel reopens or links the open file `fd` (/proc/self/fd/N), or ""
// when /proc is missing.
std::string proc_path(int fd);

}  // namespace gt::platform
