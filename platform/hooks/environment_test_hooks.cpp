// The test build of the program: the test seams filled from the environment (see
// platform/test_hooks.h), each variable read with the one rule for whole numbers.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_files.h"
#include "platform/test_hooks.h"
#include "platform/test_seams.h"

namespace gt::platform {

// Fills the shared test seams from environment variables, one independent block per variable. An
// unset variable leaves its seam as it was, and so does a value that fails its block's check,
// without any message. Numbers go through parse_system_number, whose empty result counts as a
// failed check.
void apply_test_hooks() {
  TestSeams& seams = test_seams();
  if (const char* limit = std::getenv("GT_MEMORY_LIMIT")) {
    const std::optional<uint64_t> bytes = parse_system_number(limit);
    // Zero is not stored because memory_room() reads a zero seam as none set.
    if (bytes && *bytes != 0) seams.memory_limit = *bytes;
  }
  if (const char* delay = std::getenv("GT_PROGRESS_DELAY_MS")) {
    const std::optional<uint64_t> ms = parse_system_number(delay);
    if (ms && *ms < 3600000) seams.progress.delay = std::chrono::milliseconds(*ms);
  }
  if (const char* progress = std::getenv("GT_PROGRESS")) {
    if (std::string(progress) == "off") seams.progress.enabled = false;
  }
  if (const char* pause = std::getenv("GT_REPORT_PAUSE")) {
    if (std::string(pause) == "writing") seams.report_pause = ReportPause::kWriting;
    if (std::string(pause) == "renamed") seams.report_pause = ReportPause::kRenamed;
  }
  if (const char* fail = std::getenv("GT_FAIL_FILE_OP")) {
    // "N" or "N:errno", several after commas; a malformed one sets none.
    std::string_view rest = fail;
    FileFailure failure;
    bool valid = true;
    // Takes one comma-separated piece per turn: "5,7:28" fails operation 5 with EIO, the default,
    // and operation 7 with errno 28.
    while (valid) {
      const std::size_t comma = rest.find(',');
      const std::string_view one = rest.substr(0, comma);
      const std::size_t colon = one.find(':');
      const std::optional<uint64_t> nth = parse_system_number(one.substr(0, colon));
      const std::optional<uint64_t> err = colon == std::string_view::npos
                                              ? std::optional<uint64_t>(EIO)
                                              : parse_system_number(one.substr(colon + 1));
      // The upper bounds keep both narrowing casts below in range.
      valid = nth && err && *nth > 0 && *nth <= INT32_MAX && *err > 0 && *err < 4096;
      if (valid) failure.also_fail(static_cast<long>(*nth), static_cast<int>(*err));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Stored only once the whole list has parsed, so "3,x" sets nothing although 3 was already
    // added to the local copy.
    if (valid) seams.file_failure = failure;
  }
}

}  // namespace gt::platform
