// The elimination kernels against Eigen's LU decompositions on the same long double matrices:
// the complete-pivoting solver against FullPivLU::solve, and detgen against
// PartialPivLU::determinant. "per_pair" is the time per multiply-subtract pair of the
// elimination (about n^3/3 of them).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/numeric.h"
#include "numeric/solver_kernel.h"
#include "numeric/tuning.h"

namespace {

using MatrixX = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using VectorX = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

enum Kind : int64_t { kIntegers = 0, kDecimals = 1 };

// n rows of n + 1 entries: random integers in -1000..1000, or random decimals in -1000..1000
// with three decimals.
std::vector<long double> system(uint32_t n, int64_t kind) {
  std::mt19937_64 gen(n * 2 + static_cast<uint64_t>(kind));
  std::uniform_int_distribution<int> integers(-1000, 1000);
  std::uniform_int_distribution<int> milli(-1000000, 1000000);
  std::vector<long double> ab(static_cast<std::size_t>(n) * (n + 1));
  for (auto& v : ab) {
    v = kind == kIntegers ? static_cast<long double>(integers(gen))
                          : static_cast<long double>(milli(gen)) / 1000.0L;
  }
  return ab;
}

// Our kernels take a third argument: the threads that share a step (0: one per logical
// processor, the default).
void use_threads(benchmark::State& state) {
  gt::numeric::NumericTuning tuning;
  tuning.threads = static_cast<uint32_t>(state.range(2));
  gt::numeric::set_numeric_tuning(tuning);
}

double pairs(uint32_t n) { return static_cast<double>(n) * n * n / 3.0; }

void per_pair(benchmark::State& state, uint32_t n) {
  // Seconds per pair, shown with an SI prefix (e.g. "1.9ns").
  state.counters["per_pair"] = benchmark::Counter(
      pairs(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Solver(benchmark::State& state) {
  use_threads(state);
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  std::vector<long double> ab(loaded.size()), c(n), x(n);
  for (auto _ : state) {
    ab = loaded;
    gt::numeric::solve_complete_pivoting(n, ab.data(), n + 1, c.data(), x.data());
    benchmark::DoNotOptimize(x.data());
  }
  per_pair(state, n);
}

void BM_EigenFullPivLU_solve(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  MatrixX a(n, n);
  VectorX b(n);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c < n; ++c) a(r, c) = loaded[r * (n + 1) + c];
    b(r) = loaded[r * (n + 1) + n];
  }
  for (auto _ : state) {
    Eigen::FullPivLU<MatrixX> lu(a);
    VectorX x = lu.solve(b);
    benchmark::DoNotOptimize(x.data());
  }
  per_pair(state, n);
}

void BM_Detgen(benchmark::State& state) {
  use_threads(state);
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) a[r * n + c] = loaded[r * (n + 1) + c];
  for (auto _ : state) {
    long double f = 0;
    int32_t k = 0, term = 0;
    gt::numeric::detgen(static_cast<int32_t>(n), static_cast<int32_t>(n), a.data(), f, k, term);
    benchmark::DoNotOptimize(f);
  }
  per_pair(state, n);
}

void BM_EigenPartialPivLU_determinant(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  MatrixX a(n, n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) a(r, c) = loaded[r * (n + 1) + c];
  for (auto _ : state) {
    Eigen::PartialPivLU<MatrixX> lu(a);
    long double d = lu.determinant();
    benchmark::DoNotOptimize(d);
  }
  per_pair(state, n);
}

// Side by side for each size and kind of matrix; the large sizes run once.
void register_all() {
  for (int64_t n : {250, 500, 1000, 2000}) {
    for (int64_t kind : {kIntegers, kDecimals}) {
      auto ours = [&](benchmark::internal::Benchmark* b) {
        b->Args({n, kind, 0})->Args({n, kind, 1})->ArgNames({"n", "decimals", "threads"});
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (n >= 1000) b->Iterations(1);
      };
      auto eigen = [&](benchmark::internal::Benchmark* b) {
        b->Args({n, kind})->ArgNames({"n", "decimals"});
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (n >= 1000) b->Iterations(1);
      };
      ours(benchmark::RegisterBenchmark("Solver", BM_Solver));
      eigen(benchmark::RegisterBenchmark("EigenFullPivLU_solve", BM_EigenFullPivLU_solve));
      ours(benchmark::RegisterBenchmark("detgen", BM_Detgen));
      eigen(benchmark::RegisterBenchmark("EigenPartialPivLU_determinant",
                                         BM_EigenPartialPivLU_determinant));
    }
  }
}

const int registered = (register_all(), 0);

}  // namespace
