// The progress indicator of one piece of work on the terminal. Its own monotonic clock, apart
// from the run's, ticks by a signal to the stage's thread (a timer of the process): nothing
// during the first moment (test_seams().progress.delay), then at each tick (redraw) the
// indicator is drawn again whenever its text has changed, however seldom the stage reports, so
// that the seconds go on counting through a long step. A report is one store of the share done.
// A job in the background draws nothing; back in the foreground it shows the indicator again.
// Where the cursor is not at the start of an empty line the piece of work shows none. One piece
// of work at a time shows an indicator; the stage writes nothing to the console meanwhile.
#pragma once

#include <memory>

#include "platform/progress.h"

namespace gt::platform {

// The line the indicator is drawn on: the console's.
class IndicatorLine {
 public:
  // Hands the pending output to the terminal; true when the cursor then stands at the start of
  // an empty line of the terminal, where an indicator can be drawn.
  virtual bool ready_for_indicator() = 0;
  // Erases a drawn indicator.
  virtual void erase_drawn_indicator() = 0;

 protected:
  ~IndicatorLine() = default;
};

std::unique_ptr<Progress> make_terminal_progress(IndicatorLine& line);

}  // namespace gt::platform
