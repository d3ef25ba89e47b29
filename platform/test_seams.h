// The one place where tests reach into the operating-system layer: a single structure of
// settings that the layer's code reads where it would otherwise ask the machine, or where a test
// must make a call fail. The program proper leaves every field at its default (it is linked with
// hooks that read nothing); the test build, gauss-totale-hooks, fills some fields from its
// environment at start-up (platform/test_hooks.h); unit tests set them directly and put the
// defaults back when done (`test_seams() = {}`).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace gt::platform {

// Where a report replaced whole stops itself (SIGSTOP), so that a test can end it there: once its
// first bytes reached the new file, or right after the rename. Made by the table of system calls
// (system_calls.h), outside the code that replaces the report.
enum class ReportPause { kNone, kWriting, kRenamed };

// When the progress indicator appears and how often it is redrawn.
struct ProgressSettings {
  std::chrono::milliseconds delay{1000};  // work shorter than this shows nothing
  std::chrono::milliseconds redraw{200};  // at most five drawings a second
  bool enabled = true;
};

// The counted calls of the table of system calls (system_calls.h), counted from 1, and those that
// are to fail. Every call that a file or a name operation makes to the kernel counts as one,
// whatever its outcome: the opens, status queries, link readings, flag changes, reads, writes
// (one write loop each), syncs, locks, truncations, rewinds, owner and permission changes, links,
// renames, unlinks, creations and checked closes. Counting is async-signal-safe.
struct FileFailure {
  static constexpr int kMaxFailures = 4;
  std::atomic<long> counted{0};     // operations since the failures were last set
  long fail_at[kMaxFailures] = {};  // the operations that fail (0: none) ...
  int err[kMaxFailures] = {};       // ... each with its errno

  FileFailure() = default;
  FileFailure(const FileFailure& other) { *this = other; }
  FileFailure& operator=(const FileFailure& other) {
    counted.store(other.counted.load());
    for (int i = 0; i < kMaxFailures; ++i) {
      fail_at[i] = other.fail_at[i];
      err[i] = other.err[i];
    }
    return *this;
  }

  // The `nth` operation from now on (1 = the next) fails with `errno_value`, and no other; 0
  // for none.
  void fail(long nth, int errno_value) {
    *this = FileFailure();
    also_fail(nth, errno_value);
  }
  // The `nth` operation counted from the last fail() fails too, with `errno_value` (up to
  // kMaxFailures in all).
  void also_fail(long nth, int errno_value) {
    for (int i = 0; i < kMaxFailures && nth > 0; ++i) {
      if (fail_at[i] != 0) continue;
      fail_at[i] = nth;
      err[i] = errno_value;
      return;
    }
  }
  // Counts one operation; the errno it is to fail with, or 0. Each failure happens once.
  int count() noexcept {
    const long n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
    for (int i = 0; i < kMaxFailures; ++i) {
      if (fail_at[i] == n) {
        fail_at[i] = 0;
        return err[i];
      }
    }
    return 0;
  }
};

// What sysinfo(2) answers about the machine's memory, in place of the call when `replace` is
// set: the call fails with `err` when that is not 0, else tells of `total_ram` units of
// `mem_unit` bytes each.
struct SysinfoReply {
  bool replace = false;
  int err = 0;
  uint64_t total_ram = 0;
  uint32_t mem_unit = 1;
};

struct TestSeams {
  FileFailure file_failure;                              // GT_FAIL_FILE_OP=N[:errno][,N[:errno]]...
  ReportPause report_pause = ReportPause::kNone;         // GT_REPORT_PAUSE=writing|renamed
  uint64_t memory_limit = 0;                             // GT_MEMORY_LIMIT; non-zero: every room
  ProgressSettings progress;                             // GT_PROGRESS_DELAY_MS, GT_PROGRESS=off
  std::string cpu_topology = "/sys/devices/system/cpu";  // where the processor counts read
  SysinfoReply sysinfo;                                  // set by unit tests only
};

// The seams of the process.
TestSeams& test_seams();

}  // namespace gt::platform
