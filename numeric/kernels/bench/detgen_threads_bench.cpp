// detgen on a given number of threads, at the orders where the sharing of its steps shows: the
// time of one factorisation with its determinant, per thread count, on the random integer
// matrices of the kernels' benchmark (entries in -1000..1000), at each of
// testsupport::bench_thread_counts(). Compare a thread count's time with
// that of one thread for the speed-up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tuning.h"
#include "platform/cpu_count.h"
#include "platform/large_pages.h"
#include "testsupport/bench_threads.h"

namespace {

std::vector<long double> random_integers(uint32_t n) {
  std::mt19937_64 gen(n * 2);
  std::uniform_int_distribution<int> integers(-1000, 1000);
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (auto& v : a) v = static_cast<long double>(integers(gen));
  return a;
}

void BM_DetgenThreads(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::numeric::kernels::KernelSetup setup;
  setup.tuning.threads = static_cast<uint32_t>(state.range(1));
  setup.processors = gt::platform::usable_processors();
  setup.advise_storage = gt::platform::advise_large_pages;
  const std::vector<long double> a = random_integers(n);
  for (auto _ : state) {
    const gt::numeric::kernels::Determinant d = gt::numeric::kernels::detgen(
        static_cast<int32_t>(n), static_cast<int32_t>(n), a.data(), setup);
    benchmark::DoNotOptimize(d.f);
  }
}
BENCHMARK(BM_DetgenThreads)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{2000, 3000}, gt::testsupport::bench_thread_counts()});
    })
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
