// The scratch file's creation: O_TMPFILE, or a name that is given up at once.
#include "platform/scratch_file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/cleanup_registry.h"
#include "platform/signals.h"
#include "platform/system_calls.h"
#include "text/run_error.h"

namespace gt::platform {
Descriptor open_scratch_file(const std::string& folder) {
  Descriptor unnamed(sys::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (unnamed.open()) return unnamed;
  // Only a file system without unnamed files (or a kernel that reads the flag as a folder
  // open) takes the named way; every other failure is the run's.
  if (errno != EOPNOTSUPP && errno != EISDIR) throw text::os_error(errno);

  std::string name = folder + "/.gauss-totale-XXXXXX";
  Descriptor fd;
  {
    // No signal can leave the file behind between its creation and its registration.
    SignalsHeld held(SignalsHeld::Set::kAll);
    fd.reset(sys::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.open()) throw text::os_error(errno);
    register_scratch_name(name);
  }
  // Once unlinked, the file has no name left to remove.
  if (sys::unlink(name.c_str()) != 0) throw text::os_error(errno);
  forget_scratch_name();
  return fd;
}

}  // namespace gt::platform
