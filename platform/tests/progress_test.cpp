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

}  // namespace
}  // namespace gt::platform
