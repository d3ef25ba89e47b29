// The file wrapper: every operating-system call on a file is made and checked here.
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/error_report.h"
#include "platform/file_names.h"
#include "platform/retry.h"
#include "platform/test_seams.h"
#include "platform/write_all.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Counts one file operation; returns the errno that the test seam makes it fail with, or 0.
int count_operation() { return test_seams().file_failure.count(); }

// ---- The registered scratch file, kept where a signal handler can reach it. ----

char g_scratch_path[PATH_MAX + 1];
volatile sig_atomic_t g_scratch_registered = 0;

// The named replacement of a report (where the folder has no unnamed files), removed by name
// in its folder.
int g_report_folder = -1;
char g_report_name[NAME_MAX + 1];
volatile sig_atomic_t g_report_registered = 0;

void hook_removal() {
  static const bool hooked = [] {
    add_exit_hook(remove_scratch_file);
    return true;
  }();
  (void)hooked;
}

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
  hook_removal();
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

void register_report_name(int folder, const std::string& name) {
  hook_removal();
  g_report_registered = 0;
  if (name.size() >= sizeof g_report_name) return;
  std::memcpy(g_report_name, name.c_str(), name.size() + 1);
  g_report_folder = folder;
  g_report_registered = 1;
}

// A name for a new file that no other run picks: a hidden name with six random characters.
std::string unique_name() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // Without the kernel's random bytes: the clock and the process, mixed.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^
                   static_cast<uint64_t>(getpid()) << 20 ^ static_cast<uint64_t>(now.tv_sec);
    for (unsigned char& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  std::string name = ".gauss-totale-";
  for (unsigned char r : random) name += kChars[r % (sizeof kChars - 1)];
  return name;
}

// Permission errors that a folder gives a new file: the older file may still be written.
bool refused(int err) { return err == EACCES || err == EPERM; }

FileIdentity identity_of(const struct stat& st) {
  return {true,
          static_cast<uint64_t>(st.st_dev),
          static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec),
          static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// The path by which the kernel reopens or links an open file, or "" when /proc is missing.
std::string proc_path(int fd) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return access(path, F_OK) == 0 ? std::string(path) : std::string();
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
  file->identity_ = identity_of(st);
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

// Hands `size` bytes to the operating system through the one write loop; `written` counts what
// went out, and a failure throws.
void write_fd(int fd, const char* data, std::size_t size, uint64_t& written) {
  std::size_t done = 0;
  const int err = write_all(fd, data, size, kWaitForever, &done);
  written += done;
  if (err != 0) throw text::os_error(err);
}

}  // namespace

namespace {

// The new file that replaces a report, open for writing in the older file's folder, with the
// name it has there ("" while it has none).
struct Replacement {
  int fd = -1;
  std::string name;
};

// Removes a replacement that will not be used; async-signal-safe calls only.
void discard(int folder, Replacement& r) noexcept {
  if (!r.name.empty()) {
    unlinkat(folder, r.name.c_str(), 0);
    g_report_registered = 0;
    r.name.clear();
  }
  if (r.fd >= 0) close_fd(r.fd);
  r.fd = -1;
}

// Creates the replacement of `older` (null for a new file) in `folder` with the older file's
// owner, group and permission bits. Returns 0, or EACCES/EPERM where the folder refuses a new
// file or the owner cannot be kept; throws on any other failure.
int open_replacement(int folder, const struct stat* older, Replacement& r) {
  struct Guard {
    int folder;
    Replacement& r;
    bool keep = false;
    ~Guard() {
      if (!keep) discard(folder, r);
    }
  } guard{folder, r};

  int err = count_operation();
  if (err == 0) {
    r.fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    err = r.fd >= 0 ? 0 : errno;
    // An unnamed file is named through /proc; without it the file could never be named.
    if (r.fd >= 0 && proc_path(r.fd).empty()) {
      discard(folder, r);
      err = EOPNOTSUPP;
    }
  }
  if (err != 0) {
    if (refused(err)) return err;
    // Only a file system without unnamed files (or a kernel that reads the flag as a folder
    // open) takes the named way.
    if (err != EOPNOTSUPP && err != EISDIR) throw text::os_error(err);
    err = count_operation();
    SignalsBlocked blocked;
    for (int attempt = 0; err == 0 && r.fd < 0; ++attempt) {
      const std::string name = unique_name();
      r.fd =
          openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (r.fd >= 0) {
        r.name = name;
        register_report_name(folder, name);
      } else if (errno != EEXIST || attempt == 100) {
        err = errno;
      }
    }
    if (err != 0) {
      if (refused(err)) return err;
      throw text::os_error(err);
    }
  }

  if (older != nullptr) {
    struct stat mine;
    if (fstat(r.fd, &mine) != 0) throw text::os_error(errno);
    if (mine.st_uid != older->st_uid || mine.st_gid != older->st_gid) {
      err = count_operation();
      if (err == 0 && fchown(r.fd, older->st_uid, older->st_gid) != 0) err = errno;
      if (err == EPERM || err == EINVAL) return EPERM;
      if (err != 0) throw text::os_error(err);
    }
    if (int injected = count_operation()) throw text::os_error(injected);
    if (fchmod(r.fd, older->st_mode & 0777) != 0) throw text::os_error(errno);
  }
  guard.keep = true;
  return 0;
}

// Whether a replacement would lose an access control list that the older file carries.
bool has_access_list(int fd) { return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0; }

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& name, const FileIdentity& keep) {
  if (int injected = count_operation()) throw text::os_error(injected);
  ResolvedName target;
  if (int err = resolve_name(name, target)) throw text::os_error(err);
  const bool exists = target.file() >= 0;

  // The older file, looked at before anything is written: it must be a file the user may write,
  // and not the data file.
  struct stat st {};
  int fd = -1;
  struct Close {
    int& fd;
    ~Close() {
      if (fd >= 0) close_fd(fd);
    }
  } close_older{fd};
  if (exists) {
    if (int injected = count_operation()) throw text::os_error(injected);
    if (fstat(target.file(), &st) != 0) throw text::os_error(errno);
    if (S_ISDIR(st.st_mode)) throw text::os_error(EISDIR);
    if (identity_of(st).same_as(keep)) throw text::os_error(EACCES);

    // Non-blocking, so that a named pipe without a reader fails here instead of stopping the
    // run for good; the writes that follow block as usual. A file reached through a link of
    // /proc is reopened through its descriptor.
    if (int injected = count_operation()) throw text::os_error(injected);
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (target.folder() >= 0) {
      fd = openat(target.folder(), target.leaf().c_str(), flags | O_NOFOLLOW);
    } else {
      const std::string path = proc_path(target.file());
      fd = path.empty() ? -1 : ::open(path.c_str(), flags);
      if (path.empty()) errno = ENOENT;
    }
    if (fd < 0) throw text::os_error(errno);
    // What was opened is what is judged, should the entry have changed meanwhile.
    if (fstat(fd, &st) != 0) throw text::os_error(errno);
    if (identity_of(st).same_as(keep)) throw text::os_error(EACCES);
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) throw text::os_error(errno);
  }

  const bool whole = target.folder() >= 0 &&
                     (!exists || (S_ISREG(st.st_mode) && st.st_nlink == 1 && !has_access_list(fd)));
  if (whole) {
    Replacement r;
    const int err = open_replacement(target.folder(), exists ? &st : nullptr, r);
    if (err == 0) {
      std::unique_ptr<OutputFile> file(new OutputFile(r.fd));
      file->folder_ = target.release_folder();
      file->leaf_ = target.leaf();
      file->temp_name_ = r.name;
      file->buffer_.reserve(kBufferSize);
      return file;
    }
    if (!exists) throw text::os_error(err);
  }

  // Written in place. A regular file is locked, waiting for another run that writes the same
  // report in place, and only then emptied. A device or a named pipe is shared with every other
  // program and is neither locked (an unrelated holder could stop the run for good) nor
  // truncated.
  std::unique_ptr<OutputFile> file(new OutputFile(std::exchange(fd, -1)));
  const int out = file->fd_;
  if (S_ISREG(st.st_mode)) {
    if (int injected = count_operation()) throw text::os_error(injected);
    if (retry_on_eintr([out] { return flock(out, LOCK_EX); }) != 0 && errno != ENOLCK &&
        errno != EOPNOTSUPP && errno != EINVAL) {
      throw text::os_error(errno);
    }
    if (int injected = count_operation()) throw text::os_error(injected);
    if (retry_on_eintr([out] { return ftruncate(out, 0); }) != 0) throw text::os_error(errno);
  }
  file->buffer_.reserve(kBufferSize);
  return file;
}

void OutputFile::commit_replacement() {
  if (int injected = count_operation()) throw text::os_error(injected);
  if (retry_on_eintr([this] { return fsync(fd_); }) != 0) throw text::os_error(errno);
  {
    // No handled signal can come between the naming and the rename.
    SignalsBlocked blocked;
    if (temp_name_.empty()) {
      if (int injected = count_operation()) throw text::os_error(injected);
      const std::string path = proc_path(fd_);
      if (path.empty()) throw text::os_error(ENOENT);
      for (int attempt = 0; temp_name_.empty(); ++attempt) {
        const std::string name = unique_name();
        if (linkat(AT_FDCWD, path.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temp_name_ = name;
          register_report_name(folder_, name);
        } else if (errno != EEXIST || attempt == 100) {
          throw text::os_error(errno);
        }
      }
    }
    int err = count_operation();
    if (err == 0 && renameat(folder_, temp_name_.c_str(), folder_, leaf_.c_str()) != 0) {
      err = errno;
    }
    if (err != 0) {
      unlinkat(folder_, temp_name_.c_str(), 0);
      g_report_registered = 0;
      temp_name_.clear();
      throw text::os_error(err);
    }
    g_report_registered = 0;
    temp_name_.clear();
  }
  if (test_seams().report_pause == ReportPause::kRenamed) raise(SIGSTOP);

  // The rename lasts once the folder is on the disk; a folder that cannot be read cannot be
  // synced, and a file system that cannot sync folders says EINVAL.
  if (int injected = count_operation()) throw text::os_error(injected);
  const int folder = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    if (errno != EACCES) throw text::os_error(errno);
  } else {
    const int synced = retry_on_eintr([folder] { return fsync(folder); });
    const int err = errno;
    close_fd(folder);
    if (synced != 0 && err != EINVAL) throw text::os_error(err);
  }
}

void OutputFile::drop_replacement() noexcept {
  if (folder_ < 0) return;
  if (!temp_name_.empty()) {
    unlinkat(folder_, temp_name_.c_str(), 0);
    g_report_registered = 0;
    temp_name_.clear();
  }
  close_fd(folder_);
  folder_ = -1;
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
  drop_replacement();
  if (fd_ >= 0) close_fd(fd_);
}

void OutputFile::write(std::string_view bytes) {
  if (int injected = count_operation()) throw text::os_error(injected);
  if (buffer_.size() + bytes.size() > kBufferSize && !buffer_.empty()) write_buffer();
  if (bytes.size() >= kBufferSize) {
    write_fd(fd_, bytes.data(), bytes.size(), written_);
    pause_when_written();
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
    drop_replacement();
    if (fd_ >= 0) close_fd(fd_);
    fd_ = -1;
    throw text::os_error(injected);
  }
  write_buffer();
  if (folder_ >= 0) {
    commit_replacement();
    drop_replacement();
  }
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
  pause_when_written();
}

void OutputFile::pause_when_written() {
  if (test_seams().report_pause == ReportPause::kWriting && folder_ >= 0 && !paused_ &&
      written_ > 0) {
    paused_ = true;
    raise(SIGSTOP);
  }
}

// ---- The registered scratch file ----

void remove_scratch_file() noexcept {
  int saved = errno;
  if (g_scratch_registered) {
    g_scratch_registered = 0;
    unlink(g_scratch_path);
  }
  if (g_report_registered) {
    g_report_registered = 0;
    unlinkat(g_report_folder, g_report_name, 0);
  }
  errno = saved;
}

}  // namespace gt::platform
