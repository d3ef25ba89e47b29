// The progress of a long piece of work (a load, a scratch round trip, a determinant, a solving,
// a report), as its stage reports it between steps or rows. On a terminal the console shows it
// as a short indicator on an empty line once the work has run for a moment, redrawn on a clock
// of its own however seldom the stage reports, and erases it when the work ends; everywhere else
// it shows nothing and writes nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gt::platform {

class Progress {
 public:
  virtual ~Progress() = default;
  // `done` is the share of the work finished, 0 to 1. Called from the stage's own thread; cheap
  // enough to call after every step or row.
  virtual void update(double done) = 0;
};

// Hands a piece of work done row by row to a Progress a batch of rows at a time, so that the
// report stays a negligible share of the work however short the rows: rows done `from` the
// share `from` to the share `to`.
class RowProgress {
 public:
  RowProgress(Progress* progress, uint64_t rows, uint64_t values_per_row, double from = 0.0,
              double to = 1.0)
      : progress_(progress),
        rows_(rows == 0 ? 1 : rows),
        every_(values_per_row >= kValuesPerReport ? 1 : kValuesPerReport / (values_per_row + 1)),
        left_(every_),
        from_(from),
        span_(to - from) {}
  // One more row done.
  void row_done() {
    ++done_;
    if (--left_ != 0 || progress_ == nullptr) return;
    left_ = every_;
    progress_->update(from_ + span_ * static_cast<double>(done_) / static_cast<double>(rows_));
  }

 private:
  static constexpr uint64_t kValuesPerReport = 4096;
  Progress* progress_;
  uint64_t rows_;
  uint64_t every_;
  uint64_t left_;
  uint64_t done_ = 0;
  double from_;
  double span_;
};

// A progress that shows nothing.
class NoProgress final : public Progress {
 public:
  void update(double) override {}
};

// The room of the indicator's text.
constexpr std::size_t kProgressTextRoom = 32;

// The indicator's text for a share of the work and the seconds it has taken so far, at most
// `width` - 1 characters so that it never wraps, into `text` (kProgressTextRoom bytes); returns
// its length, 0 when it cannot fit. Async-signal-safe.
std::size_t format_progress(double done, double seconds, int width, char* text) noexcept;
// The same as a string.
std::string progress_text(double done, double seconds, int width);

// When an indicator is due, by a monotonic clock of its own (never the run's clock): not during
// the first `delay` of the work, then once in each `redraw` that follows (by default
// test_seams().progress). A drawing is due at most once in each such period, however often it
// is asked, and after a long gap at once. Its calls are async-signal-safe.
class ProgressPacer {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressPacer();  // from now, with the settings of test_seams().progress
  ProgressPacer(Clock::time_point start, Clock::duration delay, Clock::duration redraw);
  // The seconds since the start when a drawing is due now (or at `now`); a negative value when
  // none is.
  double due();
  double due(Clock::time_point now) noexcept;
  // No drawing is due any more.
  void stop() noexcept { next_ = Clock::time_point::max(); }

 private:
  Clock::time_point start_;
  Clock::time_point next_;
  Clock::duration redraw_;
};

}  // namespace gt::platform
