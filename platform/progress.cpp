// The indicator's text and its pacing.
#include "platform/progress.h"

#include <cstdio>

#include "platform/test_seams.h"

namespace gt::platform {

// Formats the progress indicator and decides, from a steady clock, when the next drawing is due.
std::string progress_text(double done, double seconds, int width) {
  if (!(done >= 0.0)) done = 0.0;  // NaN included
  if (done > 1.0) done = 1.0;
  if (!(seconds >= 0.0)) seconds = 0.0;
  char text[64];
  const int percent = static_cast<int>(done * 100.0);
  const long whole_seconds = static_cast<long>(seconds);
  int n = std::snprintf(text, sizeof text, " %3d%%  %ld s", percent, whole_seconds);
  // snprintf returns the text's length, so 42 percent at 7 s needs 10 characters: width 11 keeps
  // the seconds, width 10 leaves "  42%".
  if (n < 0 || n >= width) {
    n = std::snprintf(text, sizeof text, " %3d%%", percent);  // the seconds give way first
    if (n < 0 || n >= width) return {};
  }
  return std::string(text, static_cast<std::size_t>(n));
}

ProgressPacer::ProgressPacer()
    : start_(std::chrono::steady_clock::now()), next_(start_ + test_seams().progress.delay) {}

double ProgressPacer::due() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return -1.0;
  // Counting from now, not from the old next_, keeps a late call from causing a burst of drawings.
  next_ = now + test_seams().progress.redraw;
  return std::chrono::duration<double>(now - start_).count();
}

}  // namespace gt::platform
