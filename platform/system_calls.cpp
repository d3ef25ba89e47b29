// The table of system calls: a failure point in front of every counted call, the test pauses
// after the writes and the rename.
#include "platform/system_calls.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"
#include "platform/test_seams.h"
#include "platform/write_all.h"

namespace gt::platform::sys {
namespace {

// Counts one operation; true when it is to fail, with errno set to the injected value.
bool fails() noexcept {
  // Each counted wrapper calls fails() once, before its kernel call, since a second call would
  // shift the number of every later operation. Zero lets the operation go on with errno untouched.
  const int injected = test_seams().file_failure.count();
  if (injected == 0) return false;
  errno = injected;
  return true;
}

// The descriptor of the last file that openat() created, for the pause inside the writing.
volatile sig_atomic_t g_created = -1;
// Set at the first pause and never cleared, so later writes in this process run through without
// stopping.
volatile sig_atomic_t g_paused_writing = 0;

// O_TMPFILE is several bits, O_DIRECTORY among them, so it is compared whole: a plain & test would
// take opening a folder for creating a file.
bool creates(int flags) { return (flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0; }

}  // namespace

int open(const char* path, int flags, mode_t mode) noexcept {
  return fails() ? -1 : ::open(path, flags, mode);
}

int openat(int folder, const char* path, int flags, mode_t mode) noexcept {
  if (fails()) return -1;
  const int fd = ::openat(folder, path, flags, mode);
  if (fd >= 0 && creates(flags)) g_created = fd;
  return fd;
}

// An injected failure still gives the descriptor back, so that the simulated error leaks nothing;
// release() keeps the injected errno for the caller.
int close(int fd) noexcept {
  if (fails()) {
    release(fd);
    return -1;
  }
  return ::close(fd) != 0 && errno != EINTR ? -1 : 0;
}

int fstat(int fd, struct stat* st) noexcept { return fails() ? -1 : ::fstat(fd, st); }

int fstatat(int folder, const char* path, struct stat* st, int flags) noexcept {
  return fails() ? -1 : ::fstatat(folder, path, st, flags);
}

ssize_t readlinkat(int folder, const char* path, char* text, std::size_t size) noexcept {
  return fails() ? -1 : ::readlinkat(folder, path, text, size);
}

int get_flags(int fd) noexcept { return fails() ? -1 : ::fcntl(fd, F_GETFL); }

int set_flags(int fd, int flags) noexcept { return fails() ? -1 : ::fcntl(fd, F_SETFL, flags); }

ssize_t read(int fd, void* buffer, std::size_t size) noexcept {
  if (fails()) return -1;
  // The retry sits inside the one count: a read interrupted twice before it succeeds is still a
  // single operation.
  return retry_on_eintr([&] { return ::read(fd, buffer, size); });
}

// Unlike its neighbours it returns the error number itself, not -1. An injected failure leaves
// `written` at 0, while a real one may come after part of the data has gone out.
int write_file(int fd, const char* data, std::size_t size, std::size_t* written) noexcept {
  *written = 0;
  if (fails()) return errno;
  const int err = write_all(fd, data, size, kWaitForever, written);
  // An empty write does not use up the pause, nor does a write to any descriptor but the one
  // openat() recorded last.
  if (err == 0 && *written > 0 && fd == g_created && !g_paused_writing &&
      test_seams().report_pause == ReportPause::kWriting) {
    g_paused_writing = 1;
    raise(SIGSTOP);
  }
  return err;
}

int fsync(int fd) noexcept {
  if (fails()) return -1;
  return retry_on_eintr([fd] { return ::fsync(fd); });
}

int flock(int fd, int operation) noexcept {
  if (fails()) return -1;
  return retry_on_eintr([=] { return ::flock(fd, operation); });
}

int ftruncate(int fd, off_t length) noexcept {
  if (fails()) return -1;
  return retry_on_eintr([=] { return ::ftruncate(fd, length); });
}

off_t lseek(int fd, off_t offset, int whence) noexcept {
  return fails() ? -1 : ::lseek(fd, offset, whence);
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
  return fails() ? -1 : ::fchown(fd, owner, group);
}

int fchmod(int fd, mode_t mode) noexcept { return fails() ? -1 : ::fchmod(fd, mode); }

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
  return fails() ? -1 : ::linkat(from_folder, from, to_folder, to, flags);
}

// The stop comes after the new name is in place, and the call returns only once the process is
// continued.
int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  if (fails()) return -1;
  const int done = ::renameat(from_folder, from, to_folder, to);
  if (done == 0 && test_seams().report_pause == ReportPause::kRenamed) {
    const int saved = errno;
    raise(SIGSTOP);
    errno = saved;
  }
  return done;
}

int unlink(const char* path) noexcept { return fails() ? -1 : ::unlink(path); }

// The chosen name is written into `name_template`, which must therefore be writable; an injected
// failure leaves it as it was.
int mkostemp(char* name_template, int flags) noexcept {
  return fails() ? -1 : ::mkostemp(name_template, flags);
}

void release(int fd) noexcept {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

void remove_quietly(int folder, const char* name) noexcept {
  const int saved = errno;
  ::unlinkat(folder, name, 0);
  errno = saved;
}

// access() follows symbolic links, so a link whose target is gone gives false, as does a path that
// cannot be searched.
bool exists(const char* path) noexcept {
  const int saved = errno;
  const bool found = ::access(path, F_OK) == 0;
  errno = saved;
  return found;
}

bool on_proc(int fd) noexcept {
  const int saved = errno;
  struct statfs fs;
  const bool proc = ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
  errno = saved;
  return proc;
}

bool has_attribute(int fd, const char* name) noexcept {
  const int saved = errno;
  // Size 0 asks only for the length of the value, so no buffer is needed: a 20-byte value gives 20
  // and true, an empty one 0 and a missing one -1, both false.
  const bool found = ::fgetxattr(fd, name, nullptr, 0) > 0;
  errno = saved;
  return found;
}

// False also when the path and its ending null do not fit in `size` bytes; `path` is then not to
// be read.
bool working_folder(char* path, std::size_t size) noexcept {
  const int saved = errno;
  const bool known = ::getcwd(path, size) != nullptr;
  errno = saved;
  return known;
}

// Returns 0 or the error number, as pthread_sigmask does, and does not report through errno.
int signal_mask(int how, const sigset_t* set, sigset_t* old) noexcept {
  return pthread_sigmask(how, set, old);
}

}  // namespace gt::platform::sys
