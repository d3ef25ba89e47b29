// The progress indicator: its text fitted to the width, rows reported in batches, and its
// pacing (nothing during the delay, then at most once per redraw).
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "platform/test_seams.h"

namespace gt::platform {
namespace {

TEST(ProgressText, ShareAndSecondsFittedToTheWidth) {
  struct Case {
    double done;
    double seconds;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 0.0, 80, "   0%  0 s"},
      {0.374, 12.9, 80, "  37%  12 s"},
      {1.0, 3600.0, 80, " 100%  3600 s"},
      {1.5, 1.0, 80, " 100%  1 s"},    // a share past the end shows as whole
      {-0.2, -1.0, 80, "   0%  0 s"},  // and one before the start as none
      {std::numeric_limits<double>::quiet_NaN(), 2.0, 80, "   0%  2 s"},
      {0.5, 12.0, 12, "  50%  12 s"},  // one column spare: it never wraps
      {0.5, 12.0, 11, "  50%"},        // the seconds give way first
      {0.5, 12.0, 6, "  50%"},
      {0.5, 12.0, 5, ""},  // then nothing fits
      {0.5, 12.0, 0, ""},
      {0.999, 1e300, 80, "  99%  1000000000000000 s"},  // kept to its room
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at width " + std::to_string(c.width));
    EXPECT_EQ(progress_text(c.done, c.seconds, c.width), c.text);
  }
}

// Records every share it hears of.
class RecordedProgress final : public Progress {
 public:
  void update(double done) override { heard.push_back(done); }
  std::vector<double> heard;
};

TEST(RowProgress, ShortRowsAreReportedInBatchesWithinTheirSpan) {
  struct Case {
    uint64_t rows;
    uint64_t values_per_row;
    double from, to;
    std::vector<double> heard;
  };
  const Case cases[] = {
      {4, 5000, 0.0, 1.0, {0.25, 0.5, 0.75, 1.0}},  // long rows: every one
      {10, 1000, 0.0, 1.0, {0.4, 0.8}},             // 4096 values a report: every fourth
      {10, 1000, 0.5, 1.0, {0.7, 0.9}},             // the second half of a round trip
      {3, 1, 0.0, 1.0, {}},                         // a tiny piece of work says nothing
  };
  for (const Case& c : cases) {
    RecordedProgress progress;
    RowProgress rows(&progress, c.rows, c.values_per_row, c.from, c.to);
    for (uint64_t r = 0; r < c.rows; ++r) rows.row_done();
    EXPECT_EQ(progress.heard, c.heard) << c.rows << " rows of " << c.values_per_row;
  }
  RowProgress nowhere(nullptr, 10, 5000);
  nowhere.row_done();  // no progress to tell: nothing happens
}

class PacerTest : public ::testing::Test {
 protected:
  void TearDown() override { test_seams().progress = ProgressSettings{}; }
};

TEST_F(PacerTest, NothingDuringTheDelayThenAtMostOncePerRedraw) {
  test_seams().progress.delay = std::chrono::hours(1);
  ProgressPacer waiting;
  EXPECT_LT(waiting.due(), 0.0);

  test_seams().progress.delay = std::chrono::milliseconds(0);
  test_seams().progress.redraw = std::chrono::hours(1);
  ProgressPacer ready;
  EXPECT_GE(ready.due(), 0.0);
  EXPECT_LT(ready.due(), 0.0);  // the next one only after the redraw interval

  ProgressPacer stopped;
  stopped.stop();
  EXPECT_LT(stopped.due(), 0.0);
}

// On a scripted clock: nothing during the delay, then one drawing in each redraw period on the
// schedule (a tick just late does not push the next one back), at once after a long gap, and
// none after stop().
TEST(ProgressPacer, OneDrawingInEachPeriodOnTheSchedule) {
  using Clock = ProgressPacer::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point start{};
  ProgressPacer pacer(start, milliseconds(1000), milliseconds(200));
  struct Ask {
    int at_ms;
    double due;  // the seconds told, or -1 when none is due
  };
  const Ask asks[] = {
      {0, -1},       {999, -1},                 // the delay
      {1000, 1.0},   {1001, -1},   {1199, -1},  // one in [1.0 s, 1.2 s)
      {1203, 1.203}, {1399, -1},                // a tick 3 ms late: the next still at 1.4 s
      {1400, 1.4},   {2050, 2.05},              // a gap of 650 ms: due at once
      {2100, -1},    {2200, 2.2},               // then on the schedule again
      {2200, -1},
  };
  for (const Ask& ask : asks) {
    SCOPED_TRACE(ask.at_ms);
    const double due = pacer.due(start + milliseconds(ask.at_ms));
    if (ask.due < 0) {
      EXPECT_LT(due, 0.0);
    } else {
      EXPECT_DOUBLE_EQ(due, ask.due);
    }
  }
  pacer.stop();
  EXPECT_LT(pacer.due(start + std::chrono::hours(1)), 0.0);
  // No delay: due at the start.
  ProgressPacer at_once(start, milliseconds(0), milliseconds(200));
  EXPECT_DOUBLE_EQ(at_once.due(start), 0.0);
  EXPECT_LT(at_once.due(start + milliseconds(199)), 0.0);
}

}  // namespace
}  // namespace gt::platform
