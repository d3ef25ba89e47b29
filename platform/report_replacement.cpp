// The report replacement's creation and its rename over the older file.
#include "platform/report_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/cleanup_registry.h"
#include "platform/signals.h"
#include "platform/system_calls.h"
#include "platform/unique_name.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Permission errors that a folder gives a new file: the older file may still be written.
bool refused(int err) { return err == EACCES || err == EPERM; }

}  // namespace

ReportReplacement::~ReportReplacement() {
  if (!temp_name_.empty()) {
    sys::remove_quietly(folder_.get(), temp_name_.c_str());
    forget_name();
  }
}

void ReportReplacement::forget_name() noexcept {
  forget_replacement_name();
  temp_name_.clear();
}

int ReportReplacement::create(const struct stat* older, Descriptor& file) {
  const int folder = folder_.get();
  Descriptor fd;
  // A replacement that is not handed over loses its name.
  struct Drop {
    ReportReplacement& r;
    bool keep = false;
    ~Drop() {
      if (!keep && !r.temp_name_.empty()) {
        sys::remove_quietly(r.folder_.get(), r.temp_name_.c_str());
        r.forget_name();
      }
    }
  } drop{*this};

  fd.reset(sys::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  int err = fd.open() ? 0 : errno;
  // An unnamed file is named through /proc; without it the file could never be named.
  if (fd.open() && proc_path(fd.get()).empty()) {
    fd.reset();
    err = EOPNOTSUPP;
  }
  if (err != 0) {
    if (refused(err)) return err;
    // Only a file system without unnamed files (or a kernel that reads the flag as a folder
    // open) takes the named way.
    if (err != EOPNOTSUPP && err != EISDIR) throw text::os_error(err);
    err = 0;
    SignalsHeld held(SignalsHeld::Set::kAll);
    for (int attempt = 0; err == 0 && !fd.open(); ++attempt) {
      const std::string name = unique_name();
      fd.reset(sys::openat(folder, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
      if (fd.open()) {
        temp_name_ = name;
        register_replacement_name(folder, name);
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
    if (sys::fstat(fd.get(), &mine) != 0) throw text::os_error(errno);
    if (mine.st_uid != older->st_uid || mine.st_gid != older->st_gid) {
      err = sys::fchown(fd.get(), older->st_uid, older->st_gid) != 0 ? errno : 0;
      if (err == EPERM || err == EINVAL) return EPERM;
      if (err != 0) throw text::os_error(err);
    }
    if (sys::fchmod(fd.get(), older->st_mode & 0777) != 0) throw text::os_error(errno);
  }
  drop.keep = true;
  file = std::move(fd);
  return 0;
}

void ReportReplacement::commit(int fd) {
  if (sys::fsync(fd) != 0) throw text::os_error(errno);
  const int folder = folder_.get();
  {
    // No handled signal can come between the naming and the rename.
    SignalsHeld held(SignalsHeld::Set::kAll);
    if (temp_name_.empty()) {
      const std::string path = proc_path(fd);
      if (path.empty()) throw text::os_error(ENOENT);
      for (int attempt = 0; temp_name_.empty(); ++attempt) {
        const std::string name = unique_name();
        if (sys::linkat(AT_FDCWD, path.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temp_name_ = name;
          register_replacement_name(folder, name);
        } else if (errno != EEXIST || attempt == 100) {
          throw text::os_error(errno);
        }
      }
    }
    if (sys::renameat(folder, temp_name_.c_str(), folder, leaf_.c_str()) != 0) {
      const int err = errno;
      sys::remove_quietly(folder, temp_name_.c_str());
      forget_name();
      throw text::os_error(err);
    }
    forget_name();
  }
  // The rename lasts once the folder is on the disk; a folder that cannot be read cannot be
  // synced, and a file system that cannot sync folders says EINVAL.
  Descriptor synced_folder(sys::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!synced_folder.open()) {
    if (errno != EACCES) throw text::os_error(errno);
  } else {
    const int dir = synced_folder.get();
    const int synced = sys::fsync(dir);
    const int err = errno;
    synced_folder.reset();
    if (synced != 0 && err != EINVAL) throw text::os_error(err);
  }
}

}  // namespace gt::platform
