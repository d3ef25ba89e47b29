// Settings that the end-to-end tests give the program through its environment. The program
// itself is linked with hooks that read nothing (its only configuration is the data file); its
// test build, gauss-totale-hooks, reads
//   GT_MEMORY_LIMIT=bytes        the memory limit of the run, instead of the machine's
//   GT_FAIL_FILE_OP=N[:errno]    the Nth file operation fails with errno (EIO by default)
//   GT_REPORT_PAUSE=writing      a report replaced whole stops itself (SIGSTOP) once its first
//                                bytes reached the new file
//   GT_REPORT_PAUSE=renamed      ... or right after the new file was renamed over the older one
//   GT_PROGRESS_DELAY_MS=ms      how long work runs before its progress indicator appears
//   GT_PROGRESS=off              no progress indicator
#pragma once

namespace gt::platform {

// Called once at start-up, before any file is touched.
void apply_test_hooks();

}  // namespace gt::platform
