// The input file's calls, each checked.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/system_calls.h"
#include "text/run_error.h"

namespace gt::platform {
// Opens, measures and reads files through the sys wrappers, turning each failed call into an errno
// for the caller. Opening the data file hands that errno back through a parameter, while the other
// operations throw it. A Descriptor owns the file from the open onwards and is moved into the
// InputFile once the checks pass, so an early return closes it.
std::unique_ptr<InputFile> InputFile::open_data(const std::string& name, int& err) {
  // Non-blocking, so that a named pipe without a writer cannot stop the run here.
  Descriptor fd(sys::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.open()) {
    err = errno;
    return nullptr;
  }
  struct stat st;
  if (sys::fstat(fd.get(), &st) != 0) {
    err = errno;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return nullptr;
  }
  int flags = sys::get_flags(fd.get());
  // Non-blocking mode served the open only; the other status flags are kept for the reads.
  if (flags < 0 || sys::set_flags(fd.get(), flags & ~O_NONBLOCK) != 0) {
    err = errno;
    return nullptr;
  }
  err = 0;
  std::unique_ptr<InputFile> file(new InputFile(std::move(fd)));
  // Taken from the open descriptor rather than the name, so a later rename cannot change it.
  file->identity_ = identity_of(st);
  return file;
}

std::unique_ptr<InputFile> InputFile::open(const std::string& name) {
  Descriptor fd(sys::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.open()) throw text::os_error(errno);
  return std::unique_ptr<InputFile>(new InputFile(std::move(fd)));
}

std::unique_ptr<InputFile> InputFile::adopt(Descriptor fd) {
  return std::unique_ptr<InputFile>(new InputFile(std::move(fd)));
}

void InputFile::close() {
  if (int err = fd_.close()) throw text::os_error(err);
}

uint64_t InputFile::size() {
  struct stat st;
  if (sys::fstat(fd_.get(), &st) != 0) throw text::os_error(errno);
  return static_cast<uint64_t>(st.st_size);
}

// May return fewer bytes than asked, and 0 at the end of the file.
std::size_t InputFile::refill(char* buffer, std::size_t capacity) {
  const ssize_t n = sys::read(fd_.get(), buffer, capacity);
  if (n < 0) throw text::os_error(errno);
  return static_cast<std::size_t>(n);
}

}  // namespace gt::platform
