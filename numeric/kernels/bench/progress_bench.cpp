// What reporting progress costs the kernels: the solver and detgen with an indicator that is
// drawn at every chance it gets (no delay, text composed each time) against none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "numeric/kernels/kernels.h"
#include "platform/progress.h"
#include "platform/test_seams.h"

namespace {

// An indicator that composes its text whenever it is due, into memory.
class DrawnProgress final : public gt::platform::Progress {
 public:
  void update(double done) override {
    const double seconds = pacer_.due();
    if (seconds < 0.0) return;
    shown_ = gt::platform::progress_text(done, seconds, 80);
    benchmark::DoNotOptimize(shown_.data());
  }

 private:
  gt::platform::ProgressPacer pacer_;
  std::string shown_;
};

// The kernels' callback for an indicator, or none.
gt::numeric::kernels::KernelSetup setup_for(DrawnProgress* progress) {
  gt::numeric::kernels::KernelSetup setup;
  if (progress != nullptr) {
    setup.progress.call = [](void* context, double done) {
      static_cast<DrawnProgress*>(context)->update(done);
    };
    setup.progress.context = progress;
  }
  return setup;
}

std::vector<long double> random_system(uint32_t n) {
  std::mt19937_64 rng(n);
  std::uniform_int_distribution<int> whole(-1000, 1000);
  std::vector<long double> ab(static_cast<std::size_t>(n) * (n + 1));
  for (long double& v : ab) v = whole(rng);
  return ab;
}

// Argument 1: 0 no progress, 1 an indicator drawn as often as the pacing allows.
void BM_SolverProgress(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = random_system(n);
  std::vector<long double> ab, c(n), x(n);
  gt::platform::test_seams().progress.delay = std::chrono::milliseconds(0);
  for (auto _ : state) {
    state.PauseTiming();
    ab = loaded;
    DrawnProgress progress;
    state.ResumeTiming();
    gt::numeric::kernels::solve_complete_pivoting(
        n, ab.data(), n + 1, c.data(), x.data(),
        setup_for(state.range(1) != 0 ? &progress : nullptr));
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_DetgenProgress(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  std::vector<long double> a = random_system(n);
  gt::platform::test_seams().progress.delay = std::chrono::milliseconds(0);
  for (auto _ : state) {
    DrawnProgress progress;
    const gt::numeric::kernels::Determinant d =
        gt::numeric::kernels::detgen(static_cast<int32_t>(n), static_cast<int32_t>(n + 1), a.data(),
                                     setup_for(state.range(1) != 0 ? &progress : nullptr));
    benchmark::DoNotOptimize(d.f);
  }
}

// One report of progress between steps, as the kernels make n of them per elimination: the
// cost that a step pays, drawing included whenever the pacing allows it.
void BM_ProgressUpdate(benchmark::State& state) {
  gt::platform::test_seams().progress.delay = std::chrono::milliseconds(0);
  DrawnProgress progress;
  double done = 0;
  for (auto _ : state) {
    progress.update(done);
    done = done < 1.0 ? done + 1e-6 : 0.0;
  }
}

BENCHMARK(BM_ProgressUpdate)->Repetitions(3);
BENCHMARK(BM_SolverProgress)
    ->ArgsProduct({{1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(BM_DetgenProgress)
    ->ArgsProduct({{1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

}  // namespace
