// The elimination kernels against Eigen's LU decompositions on the same long double matrices:
// the complete-pivoting solver against FullPivLU::solve, and detgen against
// PartialPivLU::determinant. "per_pair" is the time per multiply-subtract pair of the
// elimination (about n^3/3 of them), which is also the cost of one entry in one step.
// "extended_share" is the part of the solver's work (its multiply-subtract pairs) done in the
// steps that ran with the 80-bit storage rather than the pairs.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "extended/extended.h"
#include "numeric/kernels/bench/bench_systems.h"
#include "numeric/kernels/bench/eigen_lu_bench.h"
#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/x87/pair_rows.h"
#include "platform/cpu_count.h"
#include "platform/large_pages.h"
#include "testsupport/bench_threads.h"
#include "workpool/work_pool.h"

namespace {

using namespace gt::numeric::kernels::bench;

// Our kernels take a third argument: the threads that share a step (0: one per processor this
// process may run on, the default), and a fourth: 1 for the solver's pair storage (the default),
// 0 for its 80-bit storage throughout. Their work storage has the large-page hint, as in a run.
gt::numeric::kernels::KernelSetup setup_of(const benchmark::State& state) {
  gt::numeric::kernels::KernelSetup setup;
  setup.tuning.threads = static_cast<uint32_t>(state.range(2));
  setup.tuning.pair_storage = state.range(3) != 0;
  setup.processors = gt::platform::usable_processors();
  setup.advise_storage = gt::platform::advise_large_pages;
  return setup;
}

// Share of the multiply-subtract pairs of the elimination in steps `from` to n - 2.
double share_from_step(uint32_t n, uint32_t from) {
  double all = 0, later = 0;
  for (uint32_t k = 0; k + 1 < n; ++k) {
    const double step = static_cast<double>(n - 1 - k) * (n - k);
    all += step;
    if (k >= from) later += step;
  }
  return all > 0 ? later / all : 0;
}

// The last-level cache of this machine, from the kernel's description of processor 0's third
// cache level (32 MiB if there is none to read).
std::size_t last_level_cache_bytes() {
  std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index3/size");
  std::size_t size = 0;
  char unit = 0;
  if (in >> size >> unit && size != 0) return unit == 'M' ? size << 20 : size << 10;
  return std::size_t{32} << 20;
}

// The steps of the solver at order n whose block (the rows below the pivot row, from the pivot
// column to the right-hand side) holds more than the last-level cache in records of `record`
// bytes: steps 0..out_of_cache_steps-1, the block shrinking step by step.
uint32_t out_of_cache_steps(uint32_t n, std::size_t record) {
  const std::size_t cache = last_level_cache_bytes();
  uint32_t k = 0;
  while (k + 1 < n && std::size_t{n - 1 - k} * (n + 1 - k) * record > cache) ++k;
  return k;
}

// The bytes that those steps read and write: each record of each block once each way.
double out_of_cache_bytes(uint32_t n, std::size_t record) {
  double bytes = 0;
  for (uint32_t k = 0; k < out_of_cache_steps(n, record); ++k)
    bytes += 2.0 * record * (n - 1 - k) * (n + 1 - k);
  return bytes;
}

// Times the solver's steps 0..steps-1 through its progress callback, which it calls on the
// calling thread after each step: "out_of_cache_ms" is the time from the call's start to the end
// of the last step whose block exceeds the last-level cache, the time that the step-traffic
// bound (BM_StepTraffic) is for; "after_steps_ms" the time from the end of the last step to the
// call's return (the back substitution, on one thread).
struct StepClock {
  using Clock = std::chrono::steady_clock;
  uint32_t steps = 0;
  uint32_t seen = 0;
  Clock::time_point start, at, last;
  static void heard(void* context, double) {
    StepClock& clock = *static_cast<StepClock*>(context);
    clock.last = Clock::now();
    if (++clock.seen == clock.steps) clock.at = clock.last;
  }
  void begin() {
    seen = 0;
    start = at = last = Clock::now();
  }
  double ms() const { return std::chrono::duration<double, std::milli>(at - start).count(); }
  double after_ms() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - last).count();
  }
};

void BM_Solver(benchmark::State& state) {
  const gt::numeric::kernels::KernelSetup setup = setup_of(state);
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  // As the program holds AB: with the large-page hint.
  std::vector<long double> ab, c(n), x(n);
  gt::platform::reserve_large(ab, loaded.size());
  gt::numeric::kernels::Solved storage;
  StepClock clock;
  clock.steps = out_of_cache_steps(n, 16);
  gt::numeric::kernels::KernelSetup timed = setup;
  timed.progress = {StepClock::heard, &clock};
  double least = 0, after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ab = loaded;
    state.ResumeTiming();
    clock.begin();
    storage = gt::numeric::kernels::solve_complete_pivoting(n, ab.data(), n + 1, c.data(), x.data(),
                                                            timed);
    benchmark::DoNotOptimize(x.data());
    after = after == 0 ? clock.after_ms() : std::min(after, clock.after_ms());
    least = least == 0 ? clock.ms() : std::min(least, clock.ms());
  }
  state.counters["out_of_cache_ms"] = least;
  state.counters["after_steps_ms"] = after;
  per_pair(state, n);
  state.counters["extended_share"] = share_from_step(n, storage.extended_from_step);
}

// The solver in its compact storage (compact_solver.h): the building of its working matrix from
// the loaded one, on its threads, is part of the time, as is the writing of no final matrix.
void BM_SolverCompact(benchmark::State& state) {
  const gt::numeric::kernels::KernelSetup setup = setup_of(state);
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  // The loaded matrix packed, as a run holds it.
  std::vector<gt::extended::Packed> loaded;
  for (long double v : system(n, state.range(1))) loaded.push_back(gt::extended::pack(v));
  // Not touched before the solver builds its matrix in it.
  const std::size_t slots = gt::numeric::kernels::solver_work_bytes(n) / sizeof(long double) + 1;
  std::unique_ptr<long double[]> work(new long double[slots]);
  std::vector<long double> c(n), x(n);
  gt::numeric::kernels::Solved storage;
  StepClock clock;
  clock.steps = out_of_cache_steps(n, 12);
  gt::numeric::kernels::KernelSetup timed = setup;
  timed.progress = {StepClock::heard, &clock};
  double least = 0, after = 0;
  for (auto _ : state) {
    clock.begin();
    storage = gt::numeric::kernels::solve_compact(n, loaded.data(), n + 1, work.get(), c.data(),
                                                  x.data(), timed);
    benchmark::DoNotOptimize(x.data());
    after = after == 0 ? clock.after_ms() : std::min(after, clock.after_ms());
    least = least == 0 ? clock.ms() : std::min(least, clock.ms());
  }
  state.counters["out_of_cache_ms"] = least;
  state.counters["after_steps_ms"] = after;
  per_pair(state, n);
  state.counters["extended_share"] = share_from_step(n, storage.extended_from_step);
}

void BM_Detgen(benchmark::State& state) {
  const gt::numeric::kernels::KernelSetup setup = setup_of(state);
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> loaded = system(n, state.range(1));
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) a[r * n + c] = loaded[r * (n + 1) + c];
  for (auto _ : state) {
    const gt::numeric::kernels::Determinant d = gt::numeric::kernels::detgen(
        static_cast<int32_t>(n), static_cast<int32_t>(n), a.data(), setup);
    benchmark::DoNotOptimize(d.f);
  }
  per_pair(state, n);
}

// The memory floor of a step: every entry of the remaining block is read and written once, 32
// bytes per entry in the pair storage. This reads and rewrites a buffer of the given size in
// place, 16 bytes at a time, shared between the given number of threads; bytes_per_second
// counts both directions. The buffer has the large-page hint, as the solver's matrix has. The
// bandwidth at each thread count of the stage table (testsupport::bench_thread_counts()) is
// what bounds a step whose block exceeds the last-level cache: 256 MiB is larger than any.
void BM_MemoryReadWrite(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const int threads = static_cast<int>(state.range(1));
  const std::size_t count = bytes / 16;
  std::vector<int64_t> buffer;
  gt::platform::reserve_large(buffer, 2 * count);
  buffer.assign(2 * count, 1);
  auto sweep = [&](std::size_t b, std::size_t e) {
    const __m128i one = _mm_set1_epi64x(1);
    for (std::size_t i = b; i < e; ++i) {
      __m128i* p = reinterpret_cast<__m128i*>(buffer.data() + 2 * i);
      _mm_storeu_si128(p, _mm_add_epi64(_mm_loadu_si128(p), one));
    }
  };
  for (auto _ : state) {
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t)
      others.emplace_back(sweep, count * t / threads, count * (t + 1) / threads);
    sweep(0, count / threads);
    for (std::thread& t : others) t.join();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * bytes);
}
BENCHMARK(BM_MemoryReadWrite)
    ->Args({64, 1})
    ->Args({64, 2})
    ->Args({24, 1})
    ->Args({24, 2})
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{256}, gt::testsupport::bench_thread_counts()});
    })
    ->ArgNames({"MiB", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The step-traffic bound of the solver at order n on the given threads, in records of 12 bytes
// (the compact storage) or 16 (the pairs of doubles): the steps whose block exceeds the
// last-level cache (out_of_cache_steps), each reading and rewriting its block as a step does,
// row by row, each row from the pivot column to the right-hand side, the rows cut into the
// solver's chunks and shared through the work pool, and nothing else. The time is the bound of
// those steps, the least that their traffic allows; "out_of_cache_ms" in the solvers'
// benchmarks is their time for the same steps. "GBps" is the bandwidth that the sweeps reach
// (both directions counted), "GB" the bytes moved.
void BM_StepTraffic(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::size_t record = static_cast<std::size_t>(state.range(1));
  const uint32_t threads = static_cast<uint32_t>(state.range(2));
  // The solver's rows: n + 1 records rounded up to 16 bytes.
  const std::size_t row = (record * (n + 1) + 15) / 16 * 16;
  std::vector<int64_t> block;
  gt::platform::reserve_large(block, row * n / 8 + 2);
  block.assign(row * n / 8 + 2, 1);
  unsigned char* base = reinterpret_cast<unsigned char*>(block.data());
  const uint32_t steps = out_of_cache_steps(n, record);
  constexpr uint32_t kUnit = 6, kMaxChunks = 64;  // the solver's cut of a step
  for (auto _ : state) {
    for (uint32_t k = 0; k < steps; ++k) {
      const uint32_t rows = n - (k + 1);
      const uint32_t units = (rows + kUnit - 1) / kUnit;
      const uint32_t chunks = std::max<uint32_t>(1, std::min(units * kUnit / 8, kMaxChunks));
      gt::workpool::run_chunks(chunks, threads, [&](uint32_t chunk) {
        const gt::workpool::PairChunk here =
            gt::workpool::unit_chunk(k + 1, n, units, kUnit, chunks, chunk);
        const __m128i one = _mm_set1_epi64x(1);
        for (std::size_t r = here.begin; r < here.end; ++r) {
          unsigned char* p = base + r * row + k * record;
          unsigned char* const end = base + r * row + (n + 1) * record;
          for (; p < end; p += 16) {
            __m128i* q = reinterpret_cast<__m128i*>(p);
            _mm_storeu_si128(q, _mm_add_epi64(_mm_loadu_si128(q), one));
          }
        }
      });
    }
    benchmark::ClobberMemory();
  }
  const double bytes = out_of_cache_bytes(n, record);
  state.counters["GB"] = bytes / 1e9;
  state.counters["GBps"] =
      benchmark::Counter(bytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["steps"] = steps;
}
BENCHMARK(BM_StepTraffic)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{2000, 3000}, {12, 16}, gt::testsupport::bench_thread_counts()});
    })
    ->ArgNames({"n", "record", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The compact pairs' loads and stores with d a normal float or a subnormal one: the solver's
// bounded two-row loop (x87 where the build has it) over rows of values in the binade of 2^-60
// (every d normal) or of 2^-80 (every non-zero d subnormal), with multipliers 0 so that each
// value is loaded, tested and stored back unchanged. "per_value" is the time of one value.
void BM_CompactSubnormalD(benchmark::State& state) {
  using gt::numeric::kernels::Record;
  const bool subnormal = state.range(0) != 0;
  constexpr uint32_t kColumns = 4096;
  std::mt19937_64 gen(7);
  std::vector<Record> rows(3 * kColumns);
  for (Record& r : rows) {
    const long double x =
        std::ldexp(1.0L + static_cast<long double>(gen() >> 1) * 0x1p-63L, subnormal ? -80 : -60);
    gt::numeric::kernels::pair_storage::compact::store(&r, x);
  }
  for (auto _ : state) {
    long double max0 = 0.0L, max1 = 0.0L;
    uint32_t col0 = 0, col1 = 0;
    const uint32_t end = gt::numeric::kernels::chosen::pair_rows_bounded(
        rows.data(), rows.data() + kColumns, rows.data() + 2 * kColumns, 0, kColumns, 0.0L, 0.0L,
        max0, max1, col0, col1);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.counters["per_value"] = benchmark::Counter(
      2.0 * kColumns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompactSubnormalD)->Arg(0)->Arg(1)->ArgName("subnormal_d");

// The solver's bounded three-row loop over compact records held in the core's own caches: a
// pivot row and three rows of `columns` records (4096: 196 KiB in all, 512: 24 KiB) of values
// in [1, 2), multipliers 0, so that each value is loaded, reduced, tested and stored back
// unchanged. "per_value" is the time of one value, to set beside the x87 unit's 4 1/3
// instructions a value (BM_X87Throughput) and the solver's per_pair over memory.
void BM_CompactThreeRows(benchmark::State& state) {
  using gt::numeric::kernels::Record;
  const uint32_t columns = static_cast<uint32_t>(state.range(0));
  std::mt19937_64 gen(11);
  std::vector<Record> rows(4 * columns);
  for (Record& r : rows)
    gt::numeric::kernels::pair_storage::compact::store(
        &r, 1.0L + static_cast<long double>(gen() >> 1) * 0x1p-63L);
  const long double mult[3] = {0.0L, 0.0L, 0.0L};
  for (auto _ : state) {
    long double max[3] = {0.0L, 0.0L, 0.0L};
    uint32_t col[3] = {0, 0, 0};
    const uint32_t end = gt::numeric::kernels::chosen::three_rows_bounded(
        rows.data(), rows.data() + columns, rows.data() + 2 * columns, rows.data() + 3 * columns, 0,
        columns, mult, max, col);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.counters["per_value"] = benchmark::Counter(
      3.0 * columns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompactThreeRows)->Arg(512)->Arg(4096)->ArgName("columns");

// The arithmetic floor of the solver's x87 loops: x87 additions, multiplications, or both
// alternating, in seven independent chains on the register stack, so that only the unit's
// throughput counts. "per_op" is the time of one instruction; with the clock's period it gives
// the instructions a cycle (one a cycle on the AMD EPYC of docs/PERFORMANCE.md, the additions
// and the multiplications alike, which is what bounds the solver's loops).
// Seven chains of the given x87 instructions, each on its own register of a stack of eight
// ones, `rounds` times.
#define GT_X87_CHAINS(rounds, op1, op2, op3, op4, op5, op6, op7)                          \
  asm volatile(                                                                           \
      "fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n"                    \
      "1:\n\t" op1 " %%st(0), %%st(1)\n\t" op2 " %%st(0), %%st(2)\n\t" op3                \
      " %%st(0), %%st(3)\n\t" op4 " %%st(0), %%st(4)\n\t" op5 " %%st(0), %%st(5)\n\t" op6 \
      " %%st(0), %%st(6)\n\t" op7                                                         \
      " %%st(0), %%st(7)\n\t"                                                             \
      "dec %[n]\n\tjnz 1b\n\t"                                                            \
      "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"                  \
      "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)"                      \
      : [n] "+r"(rounds)                                                                  \
      :                                                                                   \
      : "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)")

void BM_X87Throughput(benchmark::State& state) {
  const int64_t kind = state.range(0);  // 0 additions, 1 multiplications, 2 both alternating
  constexpr int64_t kRounds = 1 << 20;
  for (auto _ : state) {
    int64_t rounds = kRounds;
    if (kind == 0) {
      GT_X87_CHAINS(rounds, "fadd", "fadd", "fadd", "fadd", "fadd", "fadd", "fadd");
    } else if (kind == 1) {
      GT_X87_CHAINS(rounds, "fmul", "fmul", "fmul", "fmul", "fmul", "fmul", "fmul");
    } else {
      GT_X87_CHAINS(rounds, "fadd", "fmul", "fadd", "fmul", "fadd", "fmul", "fadd");
    }
  }
  state.counters["per_op"] = benchmark::Counter(
      static_cast<double>(7 * kRounds),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_X87Throughput)->Arg(0)->Arg(1)->Arg(2)->ArgName("kind")->Unit(benchmark::kMillisecond);

// Side by side for each size and kind of matrix; the large sizes run once.
void register_all() {
  for (int64_t n : {250, 500, 1000, 1200, 2000}) {
    for (int64_t kind : {kIntegers, kDecimals, kNearDoubleMax}) {
      if (kind == kNearDoubleMax && n != 1000) continue;
      auto ours = [&](benchmark::internal::Benchmark* b) {
        for (int64_t threads : {0, 1})
          for (int64_t pairs : {1, 0}) b->Args({n, kind, threads, pairs});
        b->ArgNames({"n", "kind", "threads", "pairs"});
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (n >= 1000) b->Iterations(1);
      };
      auto eigen = [&](benchmark::internal::Benchmark* b) {
        b->Args({n, kind})->ArgNames({"n", "kind"});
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

// The two storages of the solver side by side, 16-byte pairs ("Solver") and 12-byte compact
// records ("SolverCompact"), on whole numbers, decimals and the two scaled sets, on all threads,
// eight and one; each run once.
void register_storages() {
  for (int64_t n : {2000, 3000}) {
    for (int64_t kind : {kIntegers, kDecimals, kDecimalsTimes1em20, kDecimalsTimes1e40}) {
      using Bench = void (*)(benchmark::State&);
      const std::pair<const char*, Bench> storages[] = {
          {"Storage_Solver", BM_Solver}, {"Storage_SolverCompact", BM_SolverCompact}};
      for (const auto& [name, bench] : storages) {
        auto* b = benchmark::RegisterBenchmark(name, bench);
        for (int64_t threads : {0, 8, 1}) b->Args({n, kind, threads, 1});
        b->ArgNames({"n", "kind", "threads", "pairs"});
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
      }
    }
  }
}

// The two storages at n = 3000 on 1, 2, 4, 8, … and all threads, beside BM_StepTraffic's bounds;
// each run once.
void register_thread_counts() {
  for (int64_t kind : {kIntegers, kDecimals}) {
    using Bench = void (*)(benchmark::State&);
    const std::pair<const char*, Bench> storages[] = {{"Threads_Solver", BM_Solver},
                                                      {"Threads_SolverCompact", BM_SolverCompact}};
    for (const auto& [name, bench] : storages) {
      auto* b = benchmark::RegisterBenchmark(name, bench);
      for (int64_t threads : gt::testsupport::bench_thread_counts())
        b->Args({3000, kind, threads, 1});
      b->ArgNames({"n", "kind", "threads", "pairs"});
      b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
  }
}

const int registered = (register_all(), register_storages(), register_thread_counts(), 0);

}  // namespace
