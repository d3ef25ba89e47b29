// How the program's build fills the test seams (test_seams.h) at start-up. The program itself is
// linked with hooks that read nothing (its only configuration is the data file); its test build,
// gauss-totale-hooks, reads its environment:
//   GT_MEMORY_LIMIT=bytes        memory_limit: the memory limit of the run, not the machine's
//   GT_FAIL_FILE_OP=N[:errno]    file_failure: the Nth file operation fails with errno (EIO by
//                                default); more failures follow after commas ("4:95,5")
//   GT_REPORT_PAUSE=writing      report_pause: a report replaced whole stops itself (SIGSTOP)
//                                once its first bytes reached the new file
//   GT_REPORT_PAUSE=renamed      ... or right after the new file was renamed over the older one
//   GT_PROGRESS_DELAY_MS=ms      progress.delay: how long work runs before its progress
//                                indicator appears
//   GT_PROGRESS=off              progress.enabled: no progress indicator
#pragma once

namespace gt::platform {

// Called once at start-up, before any file is touched.
void apply_test_hooks();

}  // namespace gt::platform
