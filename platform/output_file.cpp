// The output file: where a report goes (whole or in place), its buffer and its writes.
#include "platform/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_names.h"
#include "platform/report_replacement.h"
#include "platform/retry.h"
#include "platform/scratch_file.h"
#include "platform/test_seams.h"
#include "platform/write_all.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Counts one file operation; returns the errno that the test seam makes it fail with, or 0.
int count_operation() { return test_seams().file_failure.count(); }

// Hands `size` bytes to the operating system through the one write loop; `written` counts what
// went out, and a failure throws.
void write_fd(int fd, const char* data, std::size_t size, uint64_t& written) {
  std::size_t done = 0;
  const int err = write_all(fd, data, size, kWaitForever, &done);
  written += done;
  if (err != 0) throw text::os_error(err);
}

// Whether a replacement would lose an access control list that the older file carries.
bool has_access_list(int fd) { return fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0; }

}  // namespace

OutputFile::OutputFile(Descriptor fd) : fd_(std::move(fd)) {}

OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::create(const std::string& name, const FileIdentity& keep) {
  if (int injected = count_operation()) throw text::os_error(injected);
  ResolvedName target;
  if (int err = resolve_name(name, target)) throw text::os_error(err);
  const bool exists = target.file() >= 0;

  // The older file, looked at before anything is written: it must be a file the user may write,
  // and not the data file.
  struct stat st {};
  Descriptor fd;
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
      fd.reset(openat(target.folder(), target.leaf().c_str(), flags | O_NOFOLLOW));
    } else {
      const std::string path = proc_path(target.file());
      fd.reset(path.empty() ? -1 : ::open(path.c_str(), flags));
      if (path.empty()) errno = ENOENT;
    }
    if (!fd.open()) throw text::os_error(errno);
    // What was opened is what is judged, should the entry have changed meanwhile.
    if (fstat(fd.get(), &st) != 0) throw text::os_error(errno);
    if (identity_of(st).same_as(keep)) throw text::os_error(EACCES);
    int fl = fcntl(fd.get(), F_GETFL);
    if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) throw text::os_error(errno);
  }

  const bool whole =
      target.folder() >= 0 &&
      (!exists || (S_ISREG(st.st_mode) && st.st_nlink == 1 && !has_access_list(fd.get())));
  if (whole) {
    auto replacement = std::make_unique<ReportReplacement>(target.release_folder(), target.leaf());
    Descriptor created;
    const int err = replacement->create(exists ? &st : nullptr, created);
    if (err == 0) {
      std::unique_ptr<OutputFile> file(new OutputFile(std::move(created)));
      file->replacement_ = std::move(replacement);
      file->buffer_.reserve(kBufferSize);
      return file;
    }
    if (!exists) throw text::os_error(err);
  }

  // Written in place. A regular file is locked, waiting for another run that writes the same
  // report in place, and only then emptied. A device or a named pipe is shared with every other
  // program and is neither locked (an unrelated holder could stop the run for good) nor
  // truncated.
  std::unique_ptr<OutputFile> file(new OutputFile(std::move(fd)));
  const int out = file->fd_.get();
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

std::unique_ptr<OutputFile> OutputFile::create_unnamed(const std::string& folder) {
  std::unique_ptr<OutputFile> file(new OutputFile(open_scratch_file(folder)));
  file->buffer_.reserve(kBufferSize);
  return file;
}

std::unique_ptr<InputFile> OutputFile::reread() {
  flush();
  if (int injected = count_operation()) throw text::os_error(injected);
  if (lseek(fd_.get(), 0, SEEK_SET) != 0) throw text::os_error(errno);
  return InputFile::adopt(std::move(fd_));
}

void OutputFile::write(std::string_view bytes) {
  if (int injected = count_operation()) throw text::os_error(injected);
  if (buffer_.size() + bytes.size() > kBufferSize && !buffer_.empty()) write_buffer();
  if (bytes.size() >= kBufferSize) {
    write_fd(fd_.get(), bytes.data(), bytes.size(), written_);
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
    replacement_.reset();
    fd_.reset();
    throw text::os_error(injected);
  }
  write_buffer();
  if (replacement_ != nullptr) {
    replacement_->commit(fd_.get());
    replacement_.reset();
  }
  if (int err = fd_.close()) throw text::os_error(err);
}

void OutputFile::write_buffer() {
  // The bytes are dropped even when the write fails, so that nothing is written twice; the
  // buffer keeps its capacity for what follows.
  struct Clear {
    std::string& bytes;
    ~Clear() { bytes.clear(); }
  } clear{buffer_};
  write_fd(fd_.get(), buffer_.data(), buffer_.size(), written_);
  pause_when_written();
}

void OutputFile::pause_when_written() {
  if (test_seams().report_pause == ReportPause::kWriting && replacement_ != nullptr && !paused_ &&
      written_ > 0) {
    paused_ = true;
    raise(SIGSTOP);
  }
}

}  // namespace gt::platform
