// Files of the working directory behind one thin wrapper over the operating system's calls, so
// that every call is checked in one place and tests can make any of them fail.
// Failures throw gt::RunError with the I/O message of the errno (see text/run_error.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/source.h"

namespace gt::platform {

// A file opened for reading, consumed through the reading rules.
class InputFile : public text::Source {
 public:
  // Opens the user's data file. Only a regular file (after following links) opens; a folder,
  // a named pipe or a device does not, and the open never blocks. Returns null and sets `err`
  // (an errno value) instead of throwing.
  static std::unique_ptr<InputFile> open_data(const std::string& name, int& err);
  // Opens a file for reading; throws on failure.
  static std::unique_ptr<InputFile> open(const std::string& name);

  ~InputFile() override;  // closes quietly if close() was not called
  void close();           // throws on failure

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override;

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_;
};

// A buffered file opened for writing.
class OutputFile {
 public:
  // Creates or truncates a file the user names (a symbolic link is followed).
  static std::unique_ptr<OutputFile> create(const std::string& name);
  // Creates a scratch file: an existing entry that is not a folder is removed first, then the
  // file is created exclusively, without following links, mode 0600. A folder of that name
  // fails with "Access denied". The file is registered for removal on every abnormal exit.
  static std::unique_ptr<OutputFile> create_scratch(const std::string& name);

  ~OutputFile();  // closes quietly if close() was not called
  void write(std::string_view bytes);
  // The buffer that write() appends to; writing into it directly avoids a copy. Call
  // commit_buffer() afterwards so a full buffer goes out to the file (a write of the file only
  // when it does).
  std::string& buffer() { return buffer_; }
  void commit_buffer();
  void flush();  // hands the buffer to the operating system
  void close();  // flushes and closes

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  void write_buffer();  // hands the buffer to the operating system and empties it
  int fd_;
  std::string buffer_;
};

// Deletes a file; throws on failure. Removing a registered scratch file unregisters it.
void remove_file(const std::string& name);

// Removes the registered scratch file, if any; async-signal-safe, for exit paths and signals.
void remove_scratch_file() noexcept;

// Test hook: the `nth` file operation from now on (1 = the next; open, read, write, flush,
// close and unlink each count as one) fails with `err`. 0 disables the injection.
void inject_file_failure(long nth, int err);
// How many file operations have run since the last injection was set.
long file_operations_counted();

}  // namespace gt::platform
