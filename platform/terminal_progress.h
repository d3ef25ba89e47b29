// The progress indicator of one piece of work on the terminal: nothing during the first moment
// (test_seams().progress.delay), then redrawn a few times a second while the stage reports, and
// erased at the end. It keeps its own monotonic time, apart from the run's clock. A job in the
// background draws nothing; back in the foreground it shows the indicator again. Where the
// cursor is not at the start of an empty line the piece of work shows none.
#pragma once

#include <memory>
#include <string>

#include "platform/progress.h"

namespace gt::platform {

// The line the indicator is drawn on: the console's.
class IndicatorLine {
 public:
  // Draws `text` on the cursor's line; false when it cannot be drawn there.
  virtual bool draw_indicator(const std::string& text) = 0;
  // Erases a drawn indicator.
  virtual void erase_drawn_indicator() = 0;

 protected:
  ~IndicatorLine() = default;
};

std::unique_ptr<Progress> make_terminal_progress(IndicatorLine& line);

}  // namespace gt::platform
