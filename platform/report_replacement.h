// The new file that replaces a report whole, in the folder of the file it replaces. It is
// created unnamed (a uniquely named one where the file system has no unnamed files or /proc is
// missing) with the older file's owner, group and permission bits (0666 less the umask for a new
// file). commit() syncs it, names it and renames it over the older file, then syncs the folder.
// Until that rename any failure or signal leaves the older file as it was and nothing new in
// the folder: a replacement that does not take its name is removed when it goes, and a name it
// has is registered for removal at every exit (cleanup_registry.h). Only SIGKILL can leave a
// named replacement: in the two calls between the link and the rename, or throughout where it is
// named from its creation. Two runs replacing one file at once each replace it whole; the later
// rename wins. Failures throw gt::text::RunError with the I/O message of their errno.
#pragma once

#include <string>

#include "platform/descriptor.h"

struct stat;

namespace gt::platform {

class ReportReplacement {
 public:
  // The replacement of the entry `leaf` of `folder`, not yet created.
  ReportReplacement(Descriptor folder, std::string leaf)
      : folder_(std::move(folder)), leaf_(std::move(leaf)) {}
  ~ReportReplacement();  // removes the name of a replacement that did not take the entry's
  ReportReplacement(const ReportReplacement&) = delete;
  ReportReplacement& operator=(const ReportReplacement&) = delete;

  // Creates the new file, with `older`'s owner, group and permission bits (null for a new
  // file), and hands its descriptor, open for writing, to `file`. Returns 0, or EACCES/EPERM
  // where the folder refuses a new file or the owner cannot be kept (the older file may then
  // still be written in place); throws on any other failure.
  int create(const struct stat* older, Descriptor& file);
  // Gives the new file open on `fd`, whose bytes are all written, the entry's name.
  void commit(int fd);

 private:
  void forget_name() noexcept;  // the name is gone: removed, or renamed over the entry
  Descriptor folder_;
  std::string leaf_;
  std::string temp_name_;  // the new file's name in the folder while it has one
};

}  // namespace gt::platform
