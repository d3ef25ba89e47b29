// The scratch file's creation: O_TMPFILE, or a name that is given up at once.
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cleanup_registry.h"
#include "platform/signals.h"
#include "platform/test_seams.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Counts one file operation; returns the errno that the test seam makes it fail with, or 0.
int count_operation() { return test_seams().file_failure.count(); }

}  // namespace

Descriptor open_scratch_file(const std::string& folder) {
  if (int injected = count_operation()) {
    errno = injected;
  } else {
    Descriptor fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.open()) return fd;
  }
  // Only a file system without unnamed files (or a kernel that reads the flag as a folder
  // open) takes the named way; every other failure is the run's.
  if (errno != EOPNOTSUPP && errno != EISDIR) throw text::os_error(errno);

  if (int injected = count_operation()) throw text::os_error(injected);
  std::string name = folder + "/.gauss-totale-XXXXXX";
  Descriptor fd;
  {
    // No signal can leave the file behind between its creation and its registration.
    SignalsHeld held(SignalsHeld::Set::kAll);
    fd.reset(mkostemp(name.data(), O_CLOEXEC));
    if (!fd.open()) throw text::os_error(errno);
    register_scratch_name(name);
  }
  // Once unlinked, the file has no name left to remove.
  if (int injected = count_operation()) throw text::os_error(injected);
  if (unlink(name.c_str()) != 0) throw text::os_error(errno);
  forget_scratch_name();
  return fd;
}

}  // namespace gt::platform
