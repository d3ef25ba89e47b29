// Eigen's LU decompositions on the kernels' systems (eigen_lu_bench.h). numeric_kernels_bench
// builds this file without OpenMP, Eigen on one thread, and registers these benchmarks beside
// ours. numeric_kernels_eigen_openmp_bench builds it alone with OpenMP: Eigen then shares its
// matrix products between the threads set here by Eigen::setNbThreads (never by the
// environment), and the file registers its own rows of PartialPivLU, on one thread and on all
// that the program would use (platform::usable_processors).
#include "numeric/kernels/bench/eigen_lu_bench.h"

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

#include "numeric/kernels/bench/bench_systems.h"

#ifdef _OPENMP
#include "platform/cpu_count.h"
#endif

namespace gt::numeric::kernels::bench {

namespace {

using MatrixX = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using VectorX = Eigen::Matrix<long double, Eigen::Dynamic, 1>;

// With OpenMP, Eigen's threads from the third argument; the counter "threads" tells what Eigen
// took. Without it Eigen has one thread and there is no third argument.
void set_threads([[maybe_unused]] benchmark::State& state) {
#ifdef _OPENMP
  Eigen::setNbThreads(static_cast<int>(state.range(2)));
  state.counters["threads"] = Eigen::nbThreads();
#endif
}

}  // namespace

void BM_EigenFullPivLU_solve(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  MatrixX a(n, n);
  VectorX b(n);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c < n; ++c) a(r, c) = loaded[r * (n + 1) + c];
    b(r) = loaded[r * (n + 1) + n];
  }
  set_threads(state);
  for (auto _ : state) {
    Eigen::FullPivLU<MatrixX> lu(a);
    VectorX x = lu.solve(b);
    benchmark::DoNotOptimize(x.data());
  }
  per_pair(state, n);
}

void BM_EigenPartialPivLU_determinant(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  MatrixX a(n, n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) a(r, c) = loaded[r * (n + 1) + c];
  set_threads(state);
  for (auto _ : state) {
    Eigen::PartialPivLU<MatrixX> lu(a);
    long double d = lu.determinant();
    benchmark::DoNotOptimize(d);
  }
  per_pair(state, n);
}

#ifdef _OPENMP
namespace {

// PartialPivLU on whole numbers at n = 2000 and 3000, the sizes of the stage table, on one thread
// and on all, each run once in wall-clock time. FullPivLU is left out: it does not share its
// work (15.7 s on one thread, 15.4 s on fifteen at n = 2000, docs/PERFORMANCE.md).
const int registered = [] {
  const int64_t all = gt::platform::usable_processors();
  const std::vector<int64_t> threads =
      all > 1 ? std::vector<int64_t>{1, all} : std::vector<int64_t>{1};
  benchmark::RegisterBenchmark("EigenPartialPivLU_determinant", BM_EigenPartialPivLU_determinant)
      ->ArgsProduct({{2000, 3000}, {kIntegers}, threads})
      ->ArgNames({"n", "kind", "threads"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  return 0;
}();

}  // namespace
#endif

}  // namespace gt::numeric::kernels::bench
