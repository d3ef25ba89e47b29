// The indicator's text and its pacing.
#include "platform/progress.h"

#include "platform/test_seams.h"

namespace gt::platform {
namespace {

// Appends the decimal digits of `value` (at least 0) to `text` at `size`, right-aligned in
// `width` characters.
void put_count(long value, int width, char* text, std::size_t& size) noexcept {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < static_cast<int>(sizeof digits));
  for (int pad = width - count; pad > 0; --pad) text[size++] = ' ';
  while (count > 0) text[size++] = digits[--count];
}

}  // namespace

std::size_t format_progress(double done, double seconds, int width, char* text) noexcept {
  if (!(done >= 0.0)) done = 0.0;  // NaN included
  if (done > 1.0) done = 1.0;
  if (!(seconds >= 0.0)) seconds = 0.0;
  if (seconds > 1e15) seconds = 1e15;  // the count keeps to its room
  std::size_t size = 0;
  text[size++] = ' ';
  put_count(static_cast<long>(done * 100.0), 3, text, size);
  text[size++] = '%';
  const std::size_t share = size;
  text[size++] = ' ';
  text[size++] = ' ';
  put_count(static_cast<long>(seconds), 0, text, size);
  text[size++] = ' ';
  text[size++] = 's';
  if (static_cast<long>(size) >= width) size = share;  // the seconds give way first
  if (static_cast<long>(size) >= width) return 0;
  return size;
}

std::string progress_text(double done, double seconds, int width) {
  char text[kProgressTextRoom];
  return std::string(text, format_progress(done, seconds, width, text));
}

ProgressPacer::ProgressPacer()
    : ProgressPacer(Clock::now(), test_seams().progress.delay, test_seams().progress.redraw) {}

ProgressPacer::ProgressPacer(Clock::time_point start, Clock::duration delay, Clock::duration redraw)
    : start_(start),
      next_(start + delay),
      redraw_(redraw > Clock::duration::zero() ? redraw : Clock::duration(1)) {}

double ProgressPacer::due() { return due(Clock::now()); }

double ProgressPacer::due(Clock::time_point now) noexcept {
  if (now < next_) return -1.0;
  // The next drawing falls in the period after this one: on the schedule, so that wake-ups
  // at its pace are never just early, and never before a whole period after a late one.
  next_ += redraw_;
  if (next_ <= now) next_ = now + redraw_ - (now - next_) % redraw_;
  return std::chrono::duration<double>(now - start_).count();
}

}  // namespace gt::platform
