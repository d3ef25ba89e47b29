// The terminal's progress indicator, paced and sized to the window.
#include "platform/terminal_progress.h"

#include <sys/ioctl.h>

#include "platform/terminal_foreground.h"

namespace gt::platform {
namespace {

class TerminalProgress final : public Progress {
 public:
  explicit TerminalProgress(IndicatorLine& line) : line_(line) {}
  ~TerminalProgress() override {
    if (!drawn_) return;
    try {
      line_.erase_drawn_indicator();
    } catch (...) {
      // A terminal that cannot be written to shows no indicator to erase.
    }
  }

  void update(double done) override {
    const double seconds = pacer_.due();
    if (seconds < 0.0) return;
    if (!in_terminal_foreground()) return;
    winsize size{};
    const int width = ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const std::string text = progress_text(done, seconds, width);
    if (text.empty() || text == last_) return;
    if (line_.draw_indicator(text)) {
      drawn_ = true;
      last_ = text;
    } else {
      pacer_.stop();  // the cursor is elsewhere: this piece of work shows none
    }
  }

 private:
  IndicatorLine& line_;
  ProgressPacer pacer_;
  bool drawn_ = false;
  std::string last_;
};

}  // namespace

std::unique_ptr<Progress> make_terminal_progress(IndicatorLine& line) {
  return std::make_unique<TerminalProgress>(line);
}

}  // namespace gt::platform
