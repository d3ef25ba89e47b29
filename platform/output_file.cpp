// The output file: where a report goes (whole or in place), its buffer and its writes.
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/file_names.h"
#include "platform/report_replacement.h"
#include "platform/scratch_file.h"
#include "platform/system_calls.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Hands `size` bytes to the operating system through the one write loop; `written` counts what
// went out, and a failure throws.
void write_fd(int fd, const char* data, std::size_t size, uint64_t& written) {
  std::size_t done = 0;
  const int err = sys::write_file(fd, data, size, &done);
  written += done;
  if (err != 0) throw text::os_error(err);
}

// Whether a replacement would lose an access control list that the older file carries.
bool has_access_list(int fd) { return sys::has_attribute(fd, "system.posix_acl_access"); }

}  // namespace

OutputFile::OutputFile(Descriptor fd) : fd_(std::move(fd)) {}

OutputFile::~OutputFile() = default;

std::unique_ptr<OutputFile> OutputFile::create(const std::string& name, const FileIdentity& keep) {
  ResolvedName target;
  if (int err = resolve_name(name, target)) throw text::os_error(err);
  const bool exists = target.file() >= 0;

  // The older file, looked at before anything is written: it must be a file the user may write,
  // and not the data file.
  struct stat st {};
  Descriptor fd;
  if (exists) {
    if (sys::fstat(target.file(), &st) != 0) throw text::os_error(errno);
    if (S_ISDIR(st.st_mode)) throw text::os_error(EISDIR);
    if (identity_of(st).same_as(keep)) throw text::os_error(EACCES);

    // Non-blocking, so that a named pipe without a reader fails here instead of stopping the
    // run for good; the writes that follow block as usual. A file reached through a link of
    // /proc is reopened through its descriptor.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (target.folder() >= 0) {
      fd.reset(sys::openat(target.folder(), target.leaf().c_str(), flags | O_NOFOLLOW));
    } else {
      const std::string path = proc_path(target.file());
      fd.reset(path.empty() ? -1 : sys::open(path.c_str(), flags));
      if (path.empty()) errno = ENOENT;
    }
    if (!fd.open()) throw text::os_error(errno);
    // What was opened is what is judged, should the entry have changed meanwhile.
    if (sys::fstat(fd.get(), &st) != 0) throw text::os_error(errno);
    if (identity_of(st).same_as(keep)) throw text::os_error(EACCES);
    int fl = sys::get_flags(fd.get());
    if (fl < 0 || sys::set_flags(fd.get(), fl & ~O_NONBLOCK) != 0) throw text::os_error(errno);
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
    if (sys::flock(out, LOCK_EX) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
        errno != EINVAL) {
      throw text::os_error(errno);
    }
    if (sys::ftruncate(out, 0) != 0) throw text::os_error(errno);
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
  if (sys::lseek(fd_.get(), 0, SEEK_SET) != 0) throw text::os_error(errno);
  return InputFile::adopt(std::move(fd_));
}

void OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize && !buffer_.empty()) write_buffer();
  if (bytes.size() >= kBufferSize) {
    write_fd(fd_.get(), bytes.data(), bytes.size(), written_);
  } else {
    buffer_.append(bytes);
  }
}

void OutputFile::flush() { write_buffer(); }

void OutputFile::close() {
  write_buffer();
  if (replacement_ != nullptr) {
    replacement_->commit(fd_.get());
    replacement_.reset();
  }
  if (int err = fd_.close()) throw text::os_error(err);
}

void OutputFile::write_buffer() {
  if (buffer_.empty()) return;
  // The bytes are dropped even when the write fails, so that nothing is written twice; the
  // buffer keeps its capacity for what follows.
  struct Clear {
    std::string& bytes;
    ~Clear() { bytes.clear(); }
  } clear{buffer_};
  write_fd(fd_.get(), buffer_.data(), buffer_.size(), written_);
}

}  // namespace gt::platform
