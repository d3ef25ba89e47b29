// The test build of the program: memory limit, file-failure injection, the pause inside a
// report's writing and the progress indicator's delay from the environment.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/memory_limit.h"
#include "platform/progress.h"
#include "platform/test_hooks.h"

namespace gt::platform {
namespace {

// A whole decimal number filling `text` up to `end_char`; false for anything else.
bool parse_whole(const char* text, char end_char, const char*& end, uint64_t& value) {
  char* stop = nullptr;
  errno = 0;
  unsigned long long parsed = std::strtoull(text, &stop, 10);
  if (errno != 0 || stop == text || *stop != end_char || *text == '-') return false;
  end = stop;
  value = parsed;
  return true;
}

}  // namespace

void apply_test_hooks() {
  const char* end = nullptr;
  uint64_t value = 0;
  if (const char* limit = std::getenv("GT_MEMORY_LIMIT")) {
    if (parse_whole(limit, '\0', end, value) && value != 0) set_memory_limit_override(value);
  }
  if (const char* delay = std::getenv("GT_PROGRESS_DELAY_MS")) {
    if (parse_whole(delay, '\0', end, value) && value < 3600000) {
      progress_settings().delay = std::chrono::milliseconds(value);
    }
  }
  if (const char* progress = std::getenv("GT_PROGRESS")) {
    if (std::string(progress) == "off") progress_settings().enabled = false;
  }
  if (const char* pause = std::getenv("GT_REPORT_PAUSE")) {
    if (std::string(pause) == "writing") set_report_pause(ReportPause::kWriting);
    if (std::string(pause) == "renamed") set_report_pause(ReportPause::kRenamed);
  }
  if (const char* fail = std::getenv("GT_FAIL_FILE_OP")) {
    uint64_t nth = 0, err = EIO;
    bool ok = parse_whole(fail, '\0', end, nth) ||
              (parse_whole(fail, ':', end, nth) && parse_whole(end + 1, '\0', end, err));
    if (ok && nth > 0 && err > 0 && err < 4096) {
      inject_file_failure(static_cast<long>(nth), static_cast<int>(err));
    }
  }
}

}  // namespace gt::platform
