// Running something as the unprivileged user (uid and gid 65534, no supplementary groups) from a
// test run as root, wherever the checkout lies. That user may be unable to pass the folders on the
// way to the build (a clone in root's home, of mode 0700), so what it executes is a copy in a
// fresh folder under /tmp that it can enter, and the folders it works in are made under /tmp too.
// A test that still cannot run as that user skips with the sentence
// why_unprivileged_user_cannot_run gives, found by trying; it does not fail for want of a folder.
#pragma once

#include <sys/types.h>

#include <string>

#include "testsupport/temp_folder.h"

namespace gt::testsupport {

inline constexpr uid_t kUnprivilegedId = 65534;  // its uid and its gid

// The folder, open to every user, under which the unprivileged user's folders are made (the
// system's temporary folder as TMPDIR names it may lie where that user cannot go).
inline constexpr const char* kSharedTempFolder = "/tmp";

// Makes the calling process the unprivileged user; false when the switch is refused. Makes
// system calls only, so that a child of a process with threads may call it between fork and
// exec.
bool become_unprivileged_user();

// A fresh folder under kSharedTempFolder of mode 0755, removed with everything in it afterwards,
// that holds copies of executables for the unprivileged user.
class ReachableCopies : public TempFolder {
 public:
  ReachableCopies();  // throws std::runtime_error when no such folder can be made
  // Copies the executable `path` into the folder with mode 0755 and returns the copy's path;
  // throws std::runtime_error when the copy cannot be made.
  std::string copy(const std::string& path) const;
};

// Empty when the unprivileged user can enter `folder` and, unless `executable` is empty, execute
// `executable`; otherwise a sentence saying why not. Tried in a child that becomes the user,
// enters the folder and executes the file from the root folder with its standard streams on
// /dev/null, and that is killed as soon as the file runs. Throws std::runtime_error when no child
// can be started.
std::string why_unprivileged_user_cannot_run(const std::string& folder,
                                             const std::string& executable = "");

}  // namespace gt::testsupport
