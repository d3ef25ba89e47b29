// The file a name leads to, found one link at a time as the kernel would follow it, so that a
// writer knows the folder and entry it will replace and can refuse links planted by other users.
// A symbolic link that stands in a sticky, world-writable folder (like /tmp) is followed only
// when the folder's owner or the running user owns it: the rule Linux applies when
// fs.protected_symlinks is set, applied here whatever the setting. A link of /proc (such as
// /dev/stdout's /proc/self/fd/1) is followed by the kernel itself, as it names an open file
// rather than a path.
#pragma once

#include <string>
#include <utility>

#include "platform/descriptor.h"

namespace gt::platform {

// Where a name leads; owns its descriptors.
class ResolvedName {
 public:
  // O_PATH descriptor of the folder holding `leaf()`, or -1 when the file was reached through a
  // link of /proc and so has no folder entry to replace.
  int folder() const { return folder_.get(); }
  // The entry's name in folder(); never a symbolic link when file() is open.
  const std::string& leaf() const { return leaf_; }
  // O_PATH descriptor of the file itself, or -1 when nothing exists by that name (the entry is
  // then to be created in folder()).
  int file() const { return file_.get(); }
  // Hands folder() over to the caller.
  Descriptor release_folder() { return std::move(folder_); }

 private:
  friend int resolve_name(const std::string& name, ResolvedName& out);
  Descriptor folder_;
  std::string leaf_;
  Descriptor file_;
};

// Resolves `name` relative to the working folder, following every link on the way. Returns 0,
// or the errno the kernel would give (ENOENT, ENOTDIR, ELOOP, ENAMETOOLONG, EACCES...), EACCES
// also for a link refused by the rule above.
int resolve_name(const std::string& name, ResolvedName& out);

}  // namespace gt::platform
