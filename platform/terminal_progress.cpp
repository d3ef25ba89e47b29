// The terminal's progress indicator: a timer of the process sends the tick signal to the
// stage's thread, whose handler draws from what the stage last stored. The state the handler
// reads is set while the tick is held back, and the handler draws only while it is active.
#include "platform/terminal_progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/signals.h"
#include "platform/terminal_foreground.h"
#include "platform/terminal_state.h"
#include "platform/test_seams.h"

namespace gt::platform {
namespace {

static_assert(std::atomic<double>::is_always_lock_free, "the handler reads the share");

// What the tick's handler reads and keeps.
struct Ticking {
  volatile sig_atomic_t active = 0;
  ProgressPacer pacer;
  std::atomic<double> done{0.0};
  char last[kProgressTextRoom];  // the text drawn last
  std::size_t last_size = 0;
};
Ticking g_ticking;

void on_tick() noexcept {
  Ticking& t = g_ticking;
  if (!t.active) return;
  const double seconds = t.pacer.due(ProgressPacer::Clock::now());
  if (seconds < 0.0 || !in_terminal_foreground()) return;
  winsize size{};
  const int width = ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  char text[kProgressTextRoom];
  const std::size_t n =
      format_progress(t.done.load(std::memory_order_relaxed), seconds, width, text);
  if (n == 0) return;
  // A stop erases the indicator: then even the same text is drawn again.
  if (indicator_shown() && n == t.last_size) {
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) same = text[i] == t.last[i];
    if (same) return;
  }
  for (std::size_t i = 0; i < n; ++i) t.last[i] = text[i];
  t.last_size = n;
  draw_indicator(text, n);
}

// Nanoseconds as a timespec; at least one nanosecond, as zero would disarm the timer.
timespec as_timespec(std::chrono::nanoseconds span) {
  const long long ns = span.count() > 0 ? span.count() : 1;
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

class TerminalProgress final : public Progress {
 public:
  explicit TerminalProgress(IndicatorLine& line) : line_(line) {
    static const bool installed = [] {
      install_progress_tick_handler(on_tick);
      return true;
    }();
    (void)installed;
    if (!line_.ready_for_indicator()) return;
    SignalsHeld held(SignalsHeld::Set::kJobControl);
    if (g_ticking.active) return;  // another piece of work shows its own
    const ProgressSettings& settings = test_seams().progress;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = progress_tick_signal();
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    itimerspec when{};
    when.it_value = as_timespec(settings.delay);
    when.it_interval = as_timespec(settings.redraw);
    g_ticking.pacer = ProgressPacer(ProgressPacer::Clock::now(), settings.delay, settings.redraw);
    g_ticking.done.store(0.0, std::memory_order_relaxed);
    g_ticking.last_size = 0;
    g_ticking.active = 1;
    if (timer_settime(timer_, 0, &when, nullptr) != 0) {
      g_ticking.active = 0;
      timer_delete(timer_);
      return;
    }
    ticking_ = true;
  }

  ~TerminalProgress() override {
    if (!ticking_) return;
    {
      // A tick already on its way finds the indicator inactive.
      SignalsHeld held(SignalsHeld::Set::kJobControl);
      g_ticking.active = 0;
      timer_delete(timer_);
    }
    try {
      line_.erase_drawn_indicator();
    } catch (...) {
      // A terminal that cannot be written to shows no indicator to erase.
    }
  }

  void update(double done) override {
    if (ticking_) g_ticking.done.store(done, std::memory_order_relaxed);
  }

 private:
  IndicatorLine& line_;
  bool ticking_ = false;
  timer_t timer_{};
};

}  // namespace

std::unique_ptr<Progress> make_terminal_progress(IndicatorLine& line) {
  return std::make_unique<TerminalProgress>(line);
}

}  // namespace gt::platform
