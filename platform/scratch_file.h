// The run's scratch file: an unnamed file in a folder, mode 0600, open for writing and reading
// back. Nothing else can open, replace or remove it, and it disappears with its last descriptor.
// Where the file system has no unnamed files, a uniquely named one is created exclusively, with
// the signals held back, registered for removal on every abnormal exit (cleanup_registry.h) and
// unlinked at once; one that cannot be unlinked stays registered and goes at exit. Every failure
// throws gt::text::RunError with the I/O message of its errno.
#pragma once

#include <string>

#include "platform/descriptor.h"

namespace gt::platform {

// Creates the scratch file in `folder`; its descriptor is open for reading and writing.
Descriptor open_scratch_file(const std::string& folder);

}  // namespace gt::platform
