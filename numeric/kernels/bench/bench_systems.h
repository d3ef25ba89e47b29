// What the kernels' benchmarks and Eigen's share, so that both measure the same matrices in the
// same terms: the systems they solve (the stage benchmarks' data files hold the same whole
// numbers: the same generator, seed and order) and the time per multiply-subtract pair.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace gt::numeric::kernels::bench {

enum Kind : int64_t {
  kIntegers = 0,
  kDecimals = 1,
  kNearDoubleMax = 2,
  kDecimalsTimes1em20 = 3,
  kDecimalsTimes1e40 = 4
};

// n rows of n + 1 entries: random integers in -1000..1000, or random decimals in -1000..1000
// with three decimals, or those integers times 1.5e305, whose first step already leaves the
// range of the pair storage, or the decimals times 1e-20 or 1e40 (inside the compact pairs'
// window at first, near its edges).
inline std::vector<long double> system(uint32_t n, int64_t kind) {
  std::mt19937_64 gen(n * 2 + static_cast<uint64_t>(kind));
  std::uniform_int_distribution<int> integers(-1000, 1000);
  std::uniform_int_distribution<int> milli(-1000000, 1000000);
  std::vector<long double> ab(static_cast<std::size_t>(n) * (n + 1));
  for (auto& v : ab) {
    v = kind == kDecimals ? static_cast<long double>(milli(gen)) / 1000.0L
                          : static_cast<long double>(integers(gen));
    if (kind == kDecimalsTimes1em20 || kind == kDecimalsTimes1e40)
      v = static_cast<long double>(milli(gen)) / 1000.0L;
    if (kind == kNearDoubleMax) v = v * 1.5e305L;
    if (kind == kDecimalsTimes1em20) v = v * 1e-20L;
    if (kind == kDecimalsTimes1e40) v = v * 1e40L;
  }
  return ab;
}

// The multiply-subtract pairs of an elimination of order n, about n^3 / 3.
inline double pairs(uint32_t n) { return static_cast<double>(n) * n * n / 3.0; }

// The counter "per_pair": seconds per pair, shown with an SI prefix (e.g. "1.9ns").
inline void per_pair(benchmark::State& state, uint32_t n) {
  state.counters["per_pair"] = benchmark::Counter(
      pairs(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace gt::numeric::kernels::bench
