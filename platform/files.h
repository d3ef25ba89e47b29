// Files of the working directory behind one thin wrapper over the operating system's calls, so
// that every call is checked in one place and tests can make any of them fail.
// Failures throw gt::text::RunError with the I/O message of the errno (see text/run_error.h).
// Tests make any counted operation fail through test_seams().file_failure (test_seams.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/source.h"

namespace gt::platform {

// Which file a descriptor is open on: two names of one file (a hard link, a symbolic link) have
// the same identity. A file system that passes another one through (a FUSE mount such as
// bindfs) shows the same inode under a device number of its own, so an equal inode number
// with an equal size and modification time, to the nanosecond, also counts as the same file.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  bool same_as(const FileIdentity& other) const {
    if (!known || !other.known || inode != other.inode) return false;
    return device == other.device ||
           (size == other.size && modified_seconds == other.modified_seconds &&
            modified_nanoseconds == other.modified_nanoseconds);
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
  // Opens a report file the user names, creating it when it does not exist. The name is
  // resolved link by link first (see file_names.h: a link planted by another user in a sticky,
  // world-writable folder is refused); a folder, a file the user may not write and a file that
  // is `keep` (the data file of the run) fail with "Access denied" before anything is changed.
  //
  // A regular file is replaced whole: the bytes go to a new unnamed file in the folder of the
  // file they replace (a uniquely named one where the file system has no unnamed files or /proc
  // is missing), which takes the older file's owner, group and permission bits (0666 less the
  // umask for a new file); close() flushes it, syncs it, names it and renames it over the older
  // file, then syncs the folder. Until that rename any failure or signal leaves the older file
  // as it was and nothing new in the folder (only SIGKILL can leave a named replacement: in
  // the two calls between the link and the rename, or throughout where it is named from its
  // creation). Two runs writing at once each replace the file
  // whole; the later rename wins.
  //
  // Where a replacement would lose what a user relies on, the file is written in place: a
  // file with other hard links, a file whose owner or group cannot be given to a new file, one
  // with an access control list, one in a folder that refuses a new file, and every file that
  // is not regular. A regular file written in place is locked exclusively while it is written,
  // so that the reports of two runs do not mix (a file system without locks is written
  // unlocked), and emptied once the lock is held; a device or a named pipe is written as it is.
  static std::unique_ptr<OutputFile> create(const std::string& name, const FileIdentity& keep = {});
  // Creates an unnamed scratch file in `folder`, mode 0600, open for writing and reading back:
  // nothing else can open, replace or remove it, and it disappears with its last descriptor.
  // Where the file system has no unnamed files, a uniquely named one is created exclusively and
  // unlinked at once (registered for removal on every abnormal exit until it is).
  static std::unique_ptr<OutputFile> create_unnamed(const std::string& folder = ".");

  ~OutputFile();  // closes quietly if close() was not called, dropping a replacement unnamed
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
  void close();  // flushes and closes; a file replaced whole takes its name here
  // True when create() replaces the file whole rather than writing it in place.
  bool replaces_whole() const { return folder_ >= 0; }
  // Bytes handed to the operating system so far.
  uint64_t bytes_written() const { return written_; }
  // For a file from create_unnamed(): flushes, goes back to its start and hands the descriptor
  // over for reading; this object is closed afterwards.
  std::unique_ptr<InputFile> reread();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

  explicit OutputFile(int fd) : fd_(fd) {}
  void commit_replacement();         // sync, name, rename over the older file, sync the folder
  void pause_when_written();         // the test pause, once the first bytes are out
  void drop_replacement() noexcept;  // forgets a replacement that did not take its name
  void write_full_buffer();          // write_buffer() as one counted file operation
  void write_buffer();               // hands the buffer to the operating system and empties it
  int fd_;
  uint64_t written_ = 0;
  std::string buffer_;
  int folder_ = -1;        // a file replaced whole: the folder it goes to, else -1
  std::string leaf_;       // ... and the entry it replaces there
  std::string temp_name_;  // the replacement's name in that folder while it has one
  bool paused_ = false;    // the test pause inside the writing has been made
};

// Removes a named scratch file and a named report replacement still registered (see
// create_unnamed and create), if any; async-signal-safe, for exit paths and signals.
void remove_scratch_file() noexcept;

}  // namespace gt::platform
