// The file wrapper: every operating-system call on a file is made and checked here.
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error_report.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

constexpr std::size_t kOutputBuffer = std::size_t{1} << 16;

// ---- Fault injection: a counter of operations and the one that is to fail. ----

long g_op_count = 0;
long g_fail_at = 0;
int g_fail_err = 0;
// Counts one operation; returns the errno it is to fail with, or 0.
int count_operation() {
  ++g_op_count;
  if (g_fail_at != 0 && g_op_count == g_fail_at) {
    g_fail_at = 0;
    return g_fail_err;
  }
  return 0;
}

// ---- The registered scratch file, kept where a signal handler can reach it. ----

char g_scratch_path[PATH_MAX + 1];
volatile sig_atomic_t g_scratch_registered = 0;

// The name as an absolute path when the working directory is known, so that removal does not
// depend on where the process stands at exit. Returns false when it does not fit.
bool absolute_name(const std::string& name, char* out, std::size_t size) {
  std::size_t used = 0;
  if (name.empty() || name[0] != '/') {
    if (getcwd(out, size) == nullptr) return false;
    used = std::strlen(out);
    if (used + 1 >= size) return false;
    if (used == 0 || out[used - 1] != '/') out[used++] = '/';
  }
  if (used + name.size() + 1 > size) return false;
  std::memcpy(out + used, name.data(), name.size());
  out[used + name.size()] = '\0';
  return true;
}

void register_scratch(const std::string& name) {
  static const bool hooked = [] {
    add_exit_hook(remove_scratch_file);
    return true;
  }();
  (void)hooked;
  g_scratch_registered = 0;
  char path[sizeof g_scratch_path];
  if (!absolute_name(name, path, sizeof path)) {
    if (name.size() + 1 > sizeof path) return;  // too long to register at all
    std::memcpy(path, name.c_str(), name.size() + 1);
  }
  std::memcpy(g_scratch_path, path, sizeof path);
  g_scratch_registered = 1;
}

bool is_registered_scratch(const std::string& name) {
  if (!g_scratch_registered) return false;
  char path[sizeof g_scratch_path];
  if (!absolute_name(name, path, sizeof path)) {
    if (name.size() + 1 > sizeof path) return false;
    std::memcpy(path, name.c_str(), name.size() + 1);
  }
  return std::strcmp(path, g_scratch_path) == 0;
}

// close(2): on Linux the descriptor is released even when the call is interrupted.
int close_fd(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace

// ---- InputFile ----

std::unique_ptr<InputFile> InputFile::open_data(const std::string& name, int& err) {
  err = count_operation();
  if (err != 0) return nullptr;
  // Non-blocking, so that a named pipe without a writer cannot stop the run here.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    err = errno;
    close_fd(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close_fd(fd);
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    err = errno;
    close_fd(fd);
    return nullptr;
  }
  err = 0;
  return std::unique_ptr<InputFile>(new InputFile(fd));
}

std::unique_ptr<InputFile> InputFile::open(const std::string& name) {
  if (int injected = count_operation()) throw os_error(injected);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw os_error(errno);
  return std::unique_ptr<InputFile>(new InputFile(fd));
}

InputFile::~InputFile() {
  if (fd_ >= 0) close_fd(fd_);
}

void InputFile::close() {
  int injected = count_operation();
  int fd = fd_;
  fd_ = -1;
  int err = fd >= 0 ? close_fd(fd) : EBADF;
  if (injected != 0) throw os_error(injected);
  if (err != 0) throw os_error(err);
}

std::size_t InputFile::refill(char* buffer, std::size_t capacity) {
  if (int injected = count_operation()) throw os_error(injected);
  for (;;) {
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw os_error(errno);
  }
}

// ---- OutputFile ----

namespace {

// Hands `size` bytes to the operating system, continuing after partial writes.
void write_fd(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw os_error(errno);
    }
    if (n == 0) throw os_error(ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& name) {
  if (int injected = count_operation()) throw os_error(injected);
  // Non-blocking, so that a named pipe without a reader fails here instead of stopping the run
  // for good; the writes that follow block as usual.
  int fd = ::open(name.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw os_error(errno);
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int err = errno;
    close_fd(fd);
    throw os_error(err);
  }
  std::unique_ptr<OutputFile> file(new OutputFile(fd));
  file->buffer_.reserve(kOutputBuffer);
  return file;
}

std::unique_ptr<OutputFile> OutputFile::create_scratch(const std::string& name) {
  if (int injected = count_operation()) throw os_error(injected);
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    // A folder is never removed; anything else of that name (a file, a link) gives way.
    if (S_ISDIR(st.st_mode)) throw os_error(EACCES);
    if (unlink(name.c_str()) != 0 && errno != ENOENT) throw os_error(errno);
  }
  // Registered before it exists, so that a signal arriving just after the creation still
  // removes it; a removal before the creation finds nothing to remove.
  register_scratch(name);
  int fd =
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    int err = errno;
    g_scratch_registered = 0;
    throw os_error(err);
  }
  std::unique_ptr<OutputFile> file(new OutputFile(fd));
  file->buffer_.reserve(kOutputBuffer);
  return file;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close_fd(fd_);
}

void OutputFile::write(std::string_view bytes) {
  if (int injected = count_operation()) throw os_error(injected);
  if (buffer_.size() + bytes.size() > kOutputBuffer && !buffer_.empty()) write_buffer();
  if (bytes.size() >= kOutputBuffer) {
    write_fd(fd_, bytes.data(), bytes.size());
  } else {
    buffer_.append(bytes);
  }
}

void OutputFile::commit_buffer() {
  // Only a buffer that has grown full goes out, and only that is a write of the file.
  if (buffer_.size() < kOutputBuffer) return;
  if (int injected = count_operation()) throw os_error(injected);
  write_buffer();
}

void OutputFile::flush() {
  if (int injected = count_operation()) throw os_error(injected);
  write_buffer();
}

void OutputFile::close() {
  if (int injected = count_operation()) {
    buffer_.clear();
    if (fd_ >= 0) close_fd(fd_);
    fd_ = -1;
    throw os_error(injected);
  }
  write_buffer();
  int fd = fd_;
  fd_ = -1;
  int err = fd >= 0 ? close_fd(fd) : EBADF;
  if (err != 0) throw os_error(err);
}

void OutputFile::write_buffer() {
  // The bytes are dropped even when the write fails, so that nothing is written twice; the
  // buffer keeps its capacity for what follows.
  struct Clear {
    std::string& bytes;
    ~Clear() { bytes.clear(); }
  } clear{buffer_};
  write_fd(fd_, buffer_.data(), buffer_.size());
}

// ---- Removal ----

void remove_file(const std::string& name) {
  if (int injected = count_operation()) throw os_error(injected);
  bool registered = is_registered_scratch(name);
  if (unlink(name.c_str()) != 0) throw os_error(errno);
  if (registered) g_scratch_registered = 0;
}

void remove_scratch_file() noexcept {
  if (!g_scratch_registered) return;
  g_scratch_registered = 0;
  int saved = errno;
  unlink(g_scratch_path);
  errno = saved;
}

void inject_file_failure(long nth, int err) {
  g_op_count = 0;
  g_fail_at = nth > 0 ? nth : 0;
  g_fail_err = err;
}

long file_operations_counted() {
  return g_op_count;
}

}  // namespace gt::platform
