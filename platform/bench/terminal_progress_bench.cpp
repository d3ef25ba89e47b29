// What one report of progress costs a stage with the terminal's indicator running: the report
// between steps or rows, with the indicator's clock armed (its first tick an hour away, so that
// nothing is drawn into the benchmark's output).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/terminal_progress.h"
#include "platform/test_seams.h"

namespace {

// A line always ready for the indicator, with nothing to erase.
class ReadyLine final : public gt::platform::IndicatorLine {
 public:
  bool ready_for_indicator() override { return true; }
  void erase_drawn_indicator() override {}
};

void BM_TerminalProgressUpdate(benchmark::State& state) {
  gt::platform::test_seams().progress.delay = std::chrono::hours(1);
  ReadyLine line;
  std::unique_ptr<gt::platform::Progress> progress = gt::platform::make_terminal_progress(line);
  double done = 0;
  for (auto _ : state) {
    progress->update(done);
    done = done < 1.0 ? done + 1e-6 : 0.0;
  }
  gt::platform::test_seams().progress = {};
}

BENCHMARK(BM_TerminalProgressUpdate)->Repetitions(3);

}  // namespace
