// The progress of a long piece of work (a load, a scratch round trip, a determinant, a solving,
// a report), as its stage reports it between steps or rows. On a terminal the console shows it
// as a short indicator on an empty line once the work has run for a moment, and erases it when
// the work ends; everywhere else it shows nothing and writes nothing.
#pragma once

#include <chrono>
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

// The indicator's text for a share of the work and the seconds it has taken so far, at most
// `width` - 1 characters so that it never wraps; empty when it cannot fit.
std::string progress_text(double done, double seconds, int width);

// When an indicator is due, by a monotonic clock of its own (never the run's clock): not during
// the first `delay` of the work, then at most once every `redraw` (test_seams().progress).
class ProgressPacer {
 public:
  ProgressPacer();
  // The seconds since the start when a drawing is due now; a negative value when none is.
  double due();
  // No drawing is due any more.
  void stop() { next_ = std::chrono::steady_clock::time_point::max(); }

 private:
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace gt::platform
