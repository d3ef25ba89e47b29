// The input file's calls, each checked and counted by the test seam.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"
#include "platform/test_seams.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Counts one file operation; returns the errno that the test seam makes it fail with, or 0.
int count_operation() { return test_seams().file_failure.count(); }

}  // namespace

std::unique_ptr<InputFile> InputFile::open_data(const std::string& name, int& err) {
  err = count_operation();
  if (err != 0) return nullptr;
  // Non-blocking, so that a named pipe without a writer cannot stop the run here.
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.open()) {
    err = errno;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    err = errno;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return nullptr;
  }
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    err = errno;
    return nullptr;
  }
  err = 0;
  std::unique_ptr<InputFile> file(new InputFile(std::move(fd)));
  file->identity_ = identity_of(st);
  return file;
}

std::unique_ptr<InputFile> InputFile::open(const std::string& name) {
  if (int injected = count_operation()) throw text::os_error(injected);
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.open()) throw text::os_error(errno);
  return std::unique_ptr<InputFile>(new InputFile(std::move(fd)));
}

std::unique_ptr<InputFile> InputFile::adopt(Descriptor fd) {
  return std::unique_ptr<InputFile>(new InputFile(std::move(fd)));
}

void InputFile::close() {
  int injected = count_operation();
  int err = fd_.close();
  if (injected != 0) throw text::os_error(injected);
  if (err != 0) throw text::os_error(err);
}

uint64_t InputFile::size() {
  if (int injected = count_operation()) throw text::os_error(injected);
  struct stat st;
  if (fstat(fd_.get(), &st) != 0) throw text::os_error(errno);
  return static_cast<uint64_t>(st.st_size);
}

std::size_t InputFile::refill(char* buffer, std::size_t capacity) {
  if (int injected = count_operation()) throw text::os_error(injected);
  const int fd = fd_.get();
  const ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, capacity); });
  if (n < 0) throw text::os_error(errno);
  return static_cast<std::size_t>(n);
}

}  // namespace gt::platform
