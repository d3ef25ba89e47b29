// A buffered file opened for writing: a report the user names, or the run's scratch file. Every
// failure throws gt::text::RunError with the I/O message of its errno (text/run_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/file_identity.h"
#include "platform/input_file.h"

namespace gt::platform {

class ReportReplacement;

class OutputFile {
 public:
  // Opens a report file the user names, creating it when it does not exist. The name is
  // resolved link by link first (see file_names.h: a link planted by another user in a sticky,
  // world-writable folder is refused); a folder, a file the user may not write and a file that
  // is `keep` (the data file of the run) fail with "Access denied" before anything is changed.
  //
  // A regular file is replaced whole (report_replacement.h): the bytes go to a new file in its
  // folder, which close() renames over it, so that until then any failure or signal leaves the
  // older file as it was.
  //
  // Where a replacement would lose what a user relies on, the file is written in place: a
  // file with other hard links, a file whose owner or group cannot be given to a new file, one
  // with an access control list, one in a folder that refuses a new file, and every file that
  // is not regular. A regular file written in place is locked exclusively while it is written,
  // so that the reports of two runs do not mix (a file system without locks is written
  // unlocked), and emptied once the lock is held; a device or a named pipe is written as it is.
  static std::unique_ptr<OutputFile> create(const std::string& name, const FileIdentity& keep = {});
  // Creates the run's scratch file in `folder` (scratch_file.h), open for writing and, through
  // reread(), reading back.
  static std::unique_ptr<OutputFile> create_unnamed(const std::string& folder = ".");

  ~OutputFile();  // closes quietly if close() was not called, dropping a replacement unnamed
  void write(std::string_view bytes);
  // Lets `fill` append to the buffer that write() appends to, which avoids a copy; a buffer
  // that has grown full then goes out to the file by itself (a write of the file only when it
  // does).
  template <typename Fill>
  void append(Fill&& fill) {
    fill(buffer_);
    if (buffer_.size() >= kBufferSize) write_buffer();
  }
  void flush();  // hands the buffer to the operating system
  void close();  // flushes and closes; a file replaced whole takes its name here
  // True when create() replaces the file whole rather than writing it in place.
  bool replaces_whole() const { return replacement_ != nullptr; }
  // Bytes handed to the operating system so far.
  uint64_t bytes_written() const { return written_; }
  // For a file from create_unnamed(): flushes, goes back to its start and hands the descriptor
  // over for reading; this object is closed afterwards.
  std::unique_ptr<InputFile> reread();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

  explicit OutputFile(Descriptor fd);
  void write_buffer();  // hands the buffer to the operating system and empties it
  Descriptor fd_;
  uint64_t written_ = 0;
  std::string buffer_;
  std::unique_ptr<ReportReplacement> replacement_;  // a file replaced whole, else null
};

}  // namespace gt::platform
