// The text report output.txt written whole (FILETXT) at n = 2000, 5000 and 10000 with 1, 2, 4, 8
// and 15 threads, into a temporary working folder on disk: nearly all of it is formatting the
// matrix as loaded, width 12 and 6 decimals, random decimals from -1000 to 1000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "platform/progress.h"
#include "report/report.h"
#include "runstate/loaded_data.h"
#include "testsupport/temp_folder.h"

namespace {

gt::testsupport::WorkingFolder& work_folder() {
  static gt::testsupport::WorkingFolder folder;
  return folder;
}

gt::runstate::LoadedData& system_of(uint32_t n) {
  static std::map<uint32_t, gt::runstate::LoadedData> systems;
  gt::runstate::LoadedData& data = systems[n];
  if (data.N == n) return data;
  std::mt19937_64 rng(n);
  std::uniform_int_distribution<int> milli(-1000000, 1000000);
  data.SETOUTPUT = "TXT";
  data.SETNUMTOT = 12;
  data.SETNUMVIRG = 6;
  data.loaded_matrix = gt::runstate::PackedMatrix(n, n + 1);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c <= n; ++c) data.loaded_matrix.set(r, c, milli(rng) / 1000.0L);
  }
  data.N = n;
  return data;
}

void BM_TextReport(benchmark::State& state) {
  work_folder();
  gt::runstate::LoadedData& data = system_of(static_cast<uint32_t>(state.range(0)));
  data.threads = static_cast<uint32_t>(state.range(1));
  const std::vector<long double> X(data.N, 1.5L);
  gt::platform::NoProgress progress;
  for (auto _ : state) gt::report::FILETXT(data, X, {gt::platform::system_clock(), 0.0L}, progress);
}
BENCHMARK(BM_TextReport)
    ->ArgNames({"n", "threads"})
    ->ArgsProduct({{2000, 5000, 10000}, {1, 2, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
