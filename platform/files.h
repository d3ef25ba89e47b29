// Files of the working directory behind one thin wrapper over the operating system's calls, so
// that every call is checked in one place and tests can make any of them fail.
// Failures throw gt::text::RunError with the I/O message of the errno (see text/run_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/source.h"

namespace gt::platform {

// Which file a descriptor is open on: two names of one file (a hard link, a symbolic link) have
// the same identity.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool same_as(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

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

  // The file the data file was opened on (known for files from open_data()).
  const FileIdentity& identity() const { return identity_; }
  // The file's present size in bytes; throws on failure.
  uint64_t size();

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override;

 private:
  friend class OutputFile;
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_;
  FileIdentity identity_;
};

// A buffered file opened for writing.
class OutputFile {
 public:
  // Opens a report file the user names (a symbolic link is followed), creating it when it does
  // not exist. A file that is `keep` (the data file of the run) fails with "Access denied"
  // before anything is changed. A regular file is locked exclusively while it is written, so
  // that the reports of two runs in one folder do not mix (a file system without locks is
  // written unlocked), and emptied once the lock is held; a device or a named pipe is written
  // as it is.
  static std::unique_ptr<OutputFile> create(const std::string& name, const FileIdentity& keep = {});
  // Creates an unnamed scratch file in `folder`, mode 0600, open for writing and reading back:
  // nothing else can open, replace or remove it, and it disappears with its last descriptor.
  // Where the file system has no unnamed files, a uniquely named one is created exclusively and
  // unlinked at once (registered for removal on every abnormal exit until it is).
  static std::unique_ptr<OutputFile> create_unnamed(const std::string& folder = ".");

  ~OutputFile();  // closes quietly if close() was not called
  void write(std::string_view bytes);
  // Lets `fill` append to the buffer that write() appends to, which avoids a copy; a buffer
  // that has grown full then goes out to the file by itself (a write of the file only when it
  // does).
  template <typename Fill>
  void append(Fill&& fill) {
    fill(buffer_);
    if (buffer_.size() >= kBufferSize) write_full_buffer();
  }
  void flush();  // hands the buffer to the operating system
  void close();  // flushes and closes
  // Bytes handed to the operating system so far.
  uint64_t bytes_written() const { return written_; }
  // For a file from create_unnamed(): flushes, goes back to its start and hands the descriptor
  // over for reading; this object is closed afterwards.
  std::unique_ptr<InputFile> reread();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

  explicit OutputFile(int fd) : fd_(fd) {}
  void write_full_buffer();  // write_buffer() as one counted file operation
  void write_buffer();       // hands the buffer to the operating system and empties it
  int fd_;
  uint64_t written_ = 0;
  std::string buffer_;
};

// Removes a named scratch file still registered (see create_unnamed), if any;
// async-signal-safe, for exit paths and signals.
void remove_scratch_file() noexcept;

// Test hook: the `nth` file operation from now on (1 = the next; open, status query, lock,
// truncation, read, write, flush, rewind, close and unlink each count as one) fails with `err`.
// 0 disables the injection.
void inject_file_failure(long nth, int err);
// How many file operations have run since the last injection was set.
long file_operations_counted();

}  // namespace gt::platform
