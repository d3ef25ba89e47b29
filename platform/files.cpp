// The file wrapper: every operating-system call on a file is made and checked here.
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error_report.h"
#include "platform/retry.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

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

// Blocks the catchable signals while it lives, so that a named scratch file cannot be created
// and left behind by a signal before it is registered for removal.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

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
  std::unique_ptr<InputFile> file(new InputFile(fd));
  file->identity_ = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return file;
}

std::unique_ptr<InputFile> InputFile::open(const std::string& name) {
  if (int injected = count_operation()) throw text::os_error(injected);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw text::os_error(errno);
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
  if (injected != 0) throw text::os_error(injected);
  if (err != 0) throw text::os_error(err);
}

uint64_t InputFile::size() {
  if (int injected = count_operation()) throw text::os_error(injected);
  struct stat st;
  if (fstat(fd_, &st) != 0) throw text::os_error(errno);
  return static_cast<uint64_t>(st.st_size);
}

std::size_t InputFile::refill(char* buffer, std::size_t capacity) {
  if (int injected = count_operation()) throw text::os_error(injected);
  const ssize_t n = retry_on_eintr([&] { return ::read(fd_, buffer, capacity); });
  if (n < 0) throw text::os_error(errno);
  return static_cast<std::size_t>(n);
}

// ---- OutputFile ----

namespace {

// Hands `size` bytes to the operating system, continuing after partial writes; `written`
// counts what went out.
void write_fd(int fd, const char* data, std::size_t size, uint64_t& written) {
  while (size > 0) {
    const ssize_t n = retry_on_eintr([&] { return ::write(fd, data, size); });
    if (n < 0) throw text::os_error(errno);
    if (n == 0) throw text::os_error(ENOSPC);
    written += static_cast<uint64_t>(n);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& name, const FileIdentity& keep) {
  if (int injected = count_operation()) throw text::os_error(injected);
  // Not truncated on opening: the file may be the data file, or another run's report that is
  // being written. Non-blocking, so that a named pipe without a reader fails here instead of
  // stopping the run for good; the writes that follow block as usual.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) throw text::os_error(errno);
  std::unique_ptr<OutputFile> file(new OutputFile(fd));
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw text::os_error(errno);

  if (int injected = count_operation()) throw text::os_error(injected);
  struct stat st;
  if (fstat(fd, &st) != 0) throw text::os_error(errno);
  const FileIdentity opened{true, static_cast<uint64_t>(st.st_dev),
                            static_cast<uint64_t>(st.st_ino)};
  if (opened.same_as(keep)) throw text::os_error(EACCES);

  // A regular file is locked, waiting for another run that writes the same report, and only
  // then emptied. A device or a named pipe is shared with every other program and is neither
  // locked (an unrelated holder could stop the run for good) nor truncated.
  if (S_ISREG(st.st_mode)) {
    if (int injected = count_operation()) throw text::os_error(injected);
    if (retry_on_eintr([fd] { return flock(fd, LOCK_EX); }) != 0 && errno != ENOLCK &&
        errno != EOPNOTSUPP && errno != EINVAL) {
      throw text::os_error(errno);
    }
    if (int injected = count_operation()) throw text::os_error(injected);
    if (retry_on_eintr([fd] { return ftruncate(fd, 0); }) != 0) throw text::os_error(errno);
  }
  file->buffer_.reserve(kBufferSize);
  return file;
}

std::unique_ptr<OutputFile> OutputFile::create_unnamed(const std::string& folder) {
  if (int injected = count_operation()) {
    errno = injected;
  } else {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::unique_ptr<OutputFile> file(new OutputFile(fd));
      file->buffer_.reserve(kBufferSize);
      return file;
    }
  }
  // Only a file system without unnamed files (or a kernel that reads the flag as a folder
  // open) takes the named way; every other failure is the run's.
  if (errno != EOPNOTSUPP && errno != EISDIR) throw text::os_error(errno);

  if (int injected = count_operation()) throw text::os_error(injected);
  std::string name = folder + "/.gauss-totale-XXXXXX";
  int fd = -1;
  {
    SignalsBlocked blocked;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw text::os_error(errno);
    register_scratch(name);
  }
  std::unique_ptr<OutputFile> file(new OutputFile(fd));
  file->buffer_.reserve(kBufferSize);
  // Once unlinked, the file has no name left to remove; one that cannot be unlinked stays
  // registered and goes at exit.
  if (int injected = count_operation()) throw text::os_error(injected);
  if (unlink(name.c_str()) != 0) throw text::os_error(errno);
  g_scratch_registered = 0;
  return file;
}

std::unique_ptr<InputFile> OutputFile::reread() {
  flush();
  if (int injected = count_operation()) throw text::os_error(injected);
  if (lseek(fd_, 0, SEEK_SET) != 0) throw text::os_error(errno);
  std::unique_ptr<InputFile> in(new InputFile(fd_));
  fd_ = -1;
  return in;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close_fd(fd_);
}

void OutputFile::write(std::string_view bytes) {
  if (int injected = count_operation()) throw text::os_error(injected);
  if (buffer_.size() + bytes.size() > kBufferSize && !buffer_.empty()) write_buffer();
  if (bytes.size() >= kBufferSize) {
    write_fd(fd_, bytes.data(), bytes.size(), written_);
  } else {
    buffer_.append(bytes);
  }
}

void OutputFile::write_full_buffer() {
  if (int injected = count_operation()) throw text::os_error(injected);
  write_buffer();
}

void OutputFile::flush() {
  if (int injected = count_operation()) throw text::os_error(injected);
  write_buffer();
}

void OutputFile::close() {
  if (int injected = count_operation()) {
    buffer_.clear();
    if (fd_ >= 0) close_fd(fd_);
    fd_ = -1;
    throw text::os_error(injected);
  }
  write_buffer();
  int fd = fd_;
  fd_ = -1;
  int err = fd >= 0 ? close_fd(fd) : EBADF;
  if (err != 0) throw text::os_error(err);
}

void OutputFile::write_buffer() {
  // The bytes are dropped even when the write fails, so that nothing is written twice; the
  // buffer keeps its capacity for what follows.
  struct Clear {
    std::string& bytes;
    ~Clear() { bytes.clear(); }
  } clear{buffer_};
  write_fd(fd_, buffer_.data(), buffer_.size(), written_);
}

// ---- The registered scratch file ----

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

long file_operations_counted() { return g_op_count; }

}  // namespace gt::platform
