// The progress of a long piece of work (a load, a scratch round trip, a determinant, a solving,
// a report), as its stage reports it between steps or rows. On a terminal the console shows it
// as a short indicator on an empty line once the work has run for a moment, and erases it when
// the work ends; everywhere else it shows nothing and writes nothing.
#pragma once

#include <chrono>
#include <string>

namespace gt::platform {

class Progress {
 public:
  virtual ~Progress() = default;
  // `done` is the share of the work finished, 0 to 1. Called from the stage's own thread; cheap
  // enough to call after every step or row.
  virtual void update(double done) = 0;
};

// A progress that shows nothing.
class NoProgress final : public Progress {
 public:
  void update(double) override {}
};

// The indicator's text for a share of the work and the seconds it has taken so far, at most
// `width` - 1 characters so that it never wraps; empty when it cannot fit.
std::string progress_text(double done, double seconds, int width);

// When the indicator appears and how often it is redrawn. The test build can change them.
struct ProgressSettings {
  std::chrono::milliseconds delay{1000};  // work shorter than this shows nothing
  std::chrono::milliseconds redraw{200};  // at most five drawings a second
  bool enabled = true;
};
ProgressSettings& progress_settings();

// When an indicator is due, by a monotonic clock of its own (never the run's clock): not during
// the first `delay` of the work, then at most once every `redraw`.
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
