// A file opened for reading, consumed through the reading rules (text/source.h). Every failure
// throws gt::text::RunError with the I/O message of its errno (text/run_error.h), except the
// data file's open, which hands its errno back so that the dialogue can ask again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/descriptor.h"
#include "platform/file_identity.h"
#include "text/source.h"

namespace gt::platform {

class InputFile : public text::Source {
 public:
  // Opens the user's data file. Only a regular file (after following links) opens; a folder,
  // a named pipe or a device does not, and the open never blocks. Returns null and sets `err`
  // (an errno value) instead of throwing.
  static std::unique_ptr<InputFile> open_data(const std::string& name, int& err);
  // Opens a file for reading; throws on failure.
  static std::unique_ptr<InputFile> open(const std::string& name);
  // Reads the file open on `fd` from where it stands; the descriptor is the file's now.
  static std::unique_ptr<InputFile> adopt(Descriptor fd);

  ~InputFile() override = default;  // closes quietly if close() was not called
  void close();                     // throws on failure

  // The file the data file was opened on (known for files from open_data()).
  const FileIdentity& identity() const { return identity_; }
  // The file's present size in bytes; throws on failure.
  uint64_t size();

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override;

 private:
  explicit InputFile(Descriptor fd) : fd_(std::move(fd)) {}
  Descriptor fd_;
  FileIdentity identity_;
};

}  // namespace gt::platform
