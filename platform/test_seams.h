// The one place where tests reach into the operating-system layer: a single structure of
// settings that the layer's code reads where it would otherwise ask the machine, or where a test
// must make a call fail. The program proper leaves every field at its default (it is linked with
// hooks that read nothing); the test build, gauss-totale-hooks, fills some fields from its
// environment at start-up (platform/test_hooks.h); unit tests set them directly and put the
// defaults back when done (`test_seams() = {}`).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace gt::platform {

// Where a report replaced whole stops itself (SIGSTOP), so that a test can end it there: once its
// first bytes reached the new file, or right after the rename.
enum class ReportPause { kNone, kWriting, kRenamed };

// When the progress indicator appears and how often it is redrawn.
struct ProgressSettings {
  std::chrono::milliseconds delay{1000};  // work shorter than this shows nothing
  std::chrono::milliseconds redraw{200};  // at most five drawings a second
  bool enabled = true;
};

// The file operations of input_file.h, output_file.h, scratch_file.h and report_replacement.h,
// counted, and the one that is to fail. Open, status query, lock, truncation, read, write,
// flush, rewind, close and unlink each count as one (a report's open is two: its name's
// resolution, then the opening of an existing file for writing), and so do the steps of a report
// replaced whole: the new file's creation, its owner (only where it differs), its permission bits
// (only where an older file had them), its sync, its link (unnamed files only), the rename and
// the folder's sync.
struct FileFailure {
  long fail_at = 0;  // the operation, counted from 1, that fails; 0 for none
  int err = 0;       // ... with this errno
  long counted = 0;  // operations since the failure was last set

  // The `nth` operation from now on (1 = the next) fails with `errno_value`; 0 for none.
  void fail(long nth, int errno_value) {
    counted = 0;
    fail_at = nth > 0 ? nth : 0;
    err = errno_value;
  }
  // Counts one operation; the errno it is to fail with, or 0. A failure happens once.
  int count() {
    ++counted;
    if (fail_at == 0 || counted != fail_at) return 0;
    fail_at = 0;
    return err;
  }
};

struct TestSeams {
  FileFailure file_failure;                              // GT_FAIL_FILE_OP=N[:errno]
  ReportPause report_pause = ReportPause::kNone;         // GT_REPORT_PAUSE=writing|renamed
  uint64_t memory_limit = 0;                             // GT_MEMORY_LIMIT; non-zero: every room
  ProgressSettings progress;                             // GT_PROGRESS_DELAY_MS, GT_PROGRESS=off
  std::string cpu_topology = "/sys/devices/system/cpu";  // where the processor counts read
};

// The seams of the process.
TestSeams& test_seams();

}  // namespace gt::platform
