// The share of each stage of a run at n = 1000 and 2000, in process: the load of a data file
// (LETTURA_DATI over a scripted console), the scratch-file round trip of the determinant gate,
// the gate as a whole (frontend::DETA), the determinant alone (numeric::kernels::detgen) and the
// solving (numeric::RICERCA_SOLUZIONE), and the whole run (frontend::run_program) against the
// same job done with the C library and Eigen. The data file is written once per size into a
// temporary folder, which is also the working folder of the run so that the gate's scratch file
// lands there. The stages that share their work (the finiteness check, detgen, the solving with
// the making of its working matrix) also run in the stage table: n = 2000 and 3000 at each of
// testsupport::bench_thread_counts(), the count passed to them as the load would pass it.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "extended/extended.h"
#include "frontend/frontend.h"
#include "frontend/steps.h"
#include "numeric/finite_check.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/kernels.h"
#include "numeric/scratch_text.h"
#include "numeric/stages.h"
#include "platform/clock.h"
#include "platform/output_file.h"
#include "testsupport/bench_threads.h"
#include "testsupport/scripted_console.h"
#include "testsupport/temp_folder.h"
#include "text/text.h"

#ifdef GT_BENCH_EIGEN
#include <Eigen/Dense>
#endif

namespace {

// A temporary working folder for the whole benchmark run, removed with its files at exit.
gt::testsupport::WorkingFolder& work_folder() {
  static gt::testsupport::WorkingFolder folder;
  return folder;
}

// The whole numbers of the data file of n and kind 0: n rows of n + 1 from -1000 to 1000, row
// by row (the kernels' benchmarks generate the same).
std::vector<int> whole_numbers(uint32_t n) {
  std::mt19937_64 rng(n * 2);
  std::uniform_int_distribution<int> whole(-1000, 1000);
  std::vector<int> values(static_cast<std::size_t>(n) * (n + 1));
  for (int& v : values) v = whole(rng);
  return values;
}

// Data-file text: VGA, width 12 and 6 decimals, n, then n rows of n + 1 whole numbers from
// -1000 to 1000 (kind 0) or decimals with three places from -1000.000 to 1000.000 (kind 1).
std::string system_text(uint32_t n, int kind) {
  std::mt19937_64 rng(n * 2 + kind);
  std::uniform_int_distribution<int> milli(-1000000, 1000000);
  const std::vector<int> whole = kind == 0 ? whole_numbers(n) : std::vector<int>{};
  std::string s = "VGA\n12 6\n" + std::to_string(n) + "\n";
  char buf[32];
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c <= n; ++c) {
      if (kind == 0) {
        std::snprintf(buf, sizeof buf, "%d", whole[static_cast<std::size_t>(r) * (n + 1) + c]);
      } else {
        const int m = milli(rng);
        std::snprintf(buf, sizeof buf, "%s%d.%03d", m < 0 ? "-" : "", std::abs(m) / 1000,
                      std::abs(m) % 1000);
      }
      if (c != 0) s += ' ';
      s += buf;
    }
    s += '\n';
  }
  return s;
}

// The name of the data file for n and kind, written on first use.
const std::string& data_file(uint32_t n, int kind) {
  static std::map<std::pair<uint32_t, int>, std::string> names;
  auto it = names.find({n, kind});
  if (it != names.end()) return it->second;
  work_folder();
  const std::string name = "system" + std::to_string(n) + (kind == 0 ? "i" : "d") + ".dat";
  std::unique_ptr<gt::platform::OutputFile> out = gt::platform::OutputFile::create(name);
  out->write(system_text(n, kind));
  out->close();
  return names[{n, kind}] = name;
}

// A run state after the load stage, as the driver leaves it before the gate.
gt::runstate::RunState& loaded_state(uint32_t n) {
  static std::map<uint32_t, std::unique_ptr<gt::runstate::RunState>> states;
  auto it = states.find(n);
  if (it != states.end()) return *it->second;
  gt::testsupport::ScriptedConsole con(data_file(n, 0) + "\n");
  auto run = std::make_unique<gt::runstate::RunState>(gt::frontend::LETTURA_DATI(con));
  return *(states[n] = std::move(run));
}

// The data of the data file of n and kind 0 as the load returns it, for a run whose shared work
// takes `threads` threads; made without the load, whose reading would start the work pool's
// workers of every processor (numeric::machine_threads()).
gt::runstate::LoadedData loaded_data(uint32_t n, uint32_t threads) {
  gt::runstate::LoadedData data;
  data.SETOUTPUT = "VGA";
  data.SETNUMTOT = 12;
  data.SETNUMVIRG = 6;
  data.N = n;
  data.loaded_matrix = gt::runstate::PackedMatrix(n, n + 1);
  const std::vector<int> whole = whole_numbers(n);
  std::transform(whole.begin(), whole.end(), data.loaded_matrix.values().begin(),
                 [](int v) { return gt::extended::pack(static_cast<long double>(v)); });
  data.threads = threads;
  return data;
}

// LETTURA_DATI from the name prompt to the cleared screen; the scripted console's one-second
// pause does not sleep. Arguments: n, kind of values (0 whole numbers, 1 decimals).
void BM_Load(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::string script = data_file(n, static_cast<int>(state.range(1))) + "\n";
  for (auto _ : state) {
    gt::testsupport::ScriptedConsole con(script);
    const gt::runstate::LoadedData data = gt::frontend::LETTURA_DATI(con);
    benchmark::DoNotOptimize(data.loaded_matrix.data());
  }
  state.SetItemsProcessed(state.iterations() * n * (n + 1));
}

// The gate's scratch file: the loaded coefficients written in the default form and read back
// into the working block with the reading rules: the steps of numeric::scratch_round_trip.
void BM_ScratchRoundTrip(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::runstate::RunState& run = loaded_state(n);
  for (auto _ : state) {
    auto out = gt::platform::OutputFile::create_unnamed();
    gt::numeric::write_scratch_text(*out, run.loaded_matrix(), n);
    auto in = out->reread();
    gt::numeric::read_scratch_text(*in, n, out->bytes_written(),
                                   gt::numeric::gate_records(run.AB).data());
    in->close();
    benchmark::DoNotOptimize(run.AB.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

// The whole gate: scratch round trip, numeric::kernels::detgen_in_place_records, messages (no
// echo).
void BM_Deta(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::runstate::RunState& run = loaded_state(n);
  for (auto _ : state) {
    gt::testsupport::ScriptedConsole con("n\n");
    try {
      gt::frontend::DETA(con, run.data(), run.AB);
    } catch (const gt::runstate::RunFinished&) {
      state.SkipWithError("the generated matrix is singular");
    }
  }
}

// The determinant alone, on the coefficients of the loaded matrix. Arguments: n, threads.
void BM_Detgen(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const uint32_t threads = static_cast<uint32_t>(state.range(1));
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  {
    const gt::runstate::LoadedData data = loaded_data(n, threads);
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c)
        a[static_cast<std::size_t>(r) * n + c] = data.loaded_matrix.value(r, c);
    }
  }
  // As the gate works: T in 12-byte records, factorised in place, without an indicator. T is
  // written again before each factorisation, inside the timing, as the scratch reader writes it
  // (the 16-byte build's detgen timed its own copy).
  std::vector<gt::numeric::TRecord> T(a.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < a.size(); ++i) gt::extended::store_record(T[i], a[i]);
    const gt::numeric::GateDeterminant d =
        gt::numeric::gate_determinant(T.data(), n, threads, nullptr);
    benchmark::DoNotOptimize(d);
  }
}

// The check of the loaded values for infinities and NaNs before the solving. Arguments: n,
// threads.
void BM_CheckFinite(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const uint32_t threads = static_cast<uint32_t>(state.range(1));
  const gt::runstate::LoadedData data = loaded_data(n, threads);
  for (auto _ : state) gt::numeric::check_finite(data.loaded_matrix, threads);
  state.SetItemsProcessed(state.iterations() * n * (n + 1));
}

// The times at which the solving reported its first two steps done.
class StepClock final : public gt::platform::Progress {
 public:
  using Clock = std::chrono::steady_clock;
  void update(double) override {
    if (reports_ < 2) at_[reports_++] = Clock::now();
  }
  // The time from `start` to the first step's end less that of the second step: what the
  // solving takes before its first step, the making of its working matrix (the finiteness check
  // of the loaded values included), with the first step counted as long as the second. 0 when
  // fewer than two steps were reported.
  double before_first_step_ms(Clock::time_point start) const {
    if (reports_ < 2) return 0.0;
    const std::chrono::duration<double, std::milli> to_first = at_[0] - start;
    const std::chrono::duration<double, std::milli> second = at_[1] - at_[0];
    return to_first.count() - second.count();
  }

 private:
  int reports_ = 0;
  Clock::time_point at_[2];
};

// The solver, the building of its working matrix from the loaded one included; the counter
// "make_AB_ms" is that building alone (StepClock). Arguments: n, threads.
void BM_Solve(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::unique_ptr<gt::runstate::RunState> run = std::make_unique<gt::runstate::RunState>(
      loaded_data(n, static_cast<uint32_t>(state.range(1))));
  double make_ab_ms = 0.0;
  for (auto _ : state) {
    StepClock steps;
    const StepClock::Clock::time_point start = StepClock::Clock::now();
    gt::numeric::RICERCA_SOLUZIONE(*run, &steps);
    make_ab_ms += steps.before_first_step_ms(start);
    benchmark::DoNotOptimize(run->X.data());
  }
  state.counters["make_AB_ms"] = benchmark::Counter(make_ab_ms, benchmark::Counter::kAvgIterations);
}

// What a matrix of n(n + 1) values costs to create and fill with zeros, its first touch, on
// small pages (argument 0) or with the large-page hint the load stage gives AB (argument 1).
void BM_MatrixFirstTouch(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0)) * (state.range(0) + 1);
  for (auto _ : state) {
    std::vector<long double> m;
    m.reserve(count);
    if (state.range(1) != 0) {
      constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
      const uintptr_t begin = reinterpret_cast<uintptr_t>(m.data());
      const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
      const uintptr_t last = (begin + count * sizeof(long double)) & ~(kLargePage - 1);
      if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    m.assign(count, 0.0L);
    benchmark::DoNotOptimize(m.data());
  }
  state.SetBytesProcessed(state.iterations() * count * sizeof(long double));
}

// The whole run as a user starts it, output VGA and no echo, less the load's one-second pause
// (the scripted console does not sleep); the results are written to the scripted console.
// Argument: n (whole numbers).
void BM_WholeRun(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::string script = data_file(n, 0) + "\nn\nn\n\n\n";
  for (auto _ : state) {
    gt::testsupport::ScriptedConsole con(script);
    gt::frontend::run_program(con, gt::platform::system_clock());
    benchmark::DoNotOptimize(con.plain().data());
  }
}

#ifdef GT_BENCH_EIGEN
// The same job done with the C library and Eigen: the data file read whole and converted with
// strtold; the coefficients through a scratch file written with snprintf("%.20Le ") and read
// back with strtold; the determinant of what came back with Eigen's PartialPivLU; the system
// solved with its FullPivLU; each unknown printed with snprintf("%12.6Lf"). Argument: n.
void BM_WholeRunCLibraryEigen(benchmark::State& state) {
  using MatrixX = Eigen::Matrix<long double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  using VectorX = Eigen::Matrix<long double, Eigen::Dynamic, 1>;
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::string& name = data_file(n, 0);
  char block[1 << 16];
  auto read_all = [&](std::FILE* f) {
    std::string text;
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
      text.append(block, got);
    std::fclose(f);
    return text;
  };
  // The values from p on, row by row into m, with strtold.
  auto read_values = [](const char* p, MatrixX& m) {
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
      for (Eigen::Index c = 0; c < m.cols(); ++c) {
        char* end = nullptr;
        m(r, c) = std::strtold(p, &end);
        p = end;
      }
    }
  };
  for (auto _ : state) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (in == nullptr) throw std::runtime_error("cannot open " + name);
    const std::string text = read_all(in);
    // The three header lines, then the values.
    const char* p = text.c_str();
    for (int line = 0; line < 3; ++line) p = std::strchr(p, '\n') + 1;
    MatrixX ab(n, n + 1);
    read_values(p, ab);
    std::FILE* scratch = std::tmpfile();
    char value[64];
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c) {
        const int len = std::snprintf(value, sizeof value, "%.20Le ", ab(r, c));
        std::fwrite(value, 1, static_cast<std::size_t>(len), scratch);
      }
    }
    std::fflush(scratch);
    std::rewind(scratch);
    const std::string back = read_all(scratch);
    MatrixX t(n, n);
    read_values(back.c_str(), t);
    const long double det = Eigen::PartialPivLU<MatrixX>(t).determinant();
    benchmark::DoNotOptimize(det);
    const VectorX x = Eigen::FullPivLU<MatrixX>(ab.leftCols(n)).solve(VectorX(ab.col(n)));
    std::string results;
    for (uint32_t i = 0; i < n; ++i) {
      const int len = std::snprintf(value, sizeof value, "%12.6Lf\n", x(i));
      results.append(value, static_cast<std::size_t>(len));
    }
    benchmark::DoNotOptimize(results.data());
  }
}
#endif

BENCHMARK(BM_MatrixFirstTouch)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_Load)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ScratchRoundTrip)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The numerical stages may share their work among threads: wall-clock time is what counts.
BENCHMARK(BM_Deta)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseRealTime();
// The stage table: n = 2000 and 3000 at each thread count, after n = 1000 on all threads.
void stage_table(benchmark::internal::Benchmark* b) {
  b->Args({1000, gt::testsupport::bench_thread_counts().back()});
  b->ArgsProduct({{2000, 3000}, gt::testsupport::bench_thread_counts()});
  b->ArgNames({"n", "threads"});
}
BENCHMARK(BM_Detgen)
    ->Apply(stage_table)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseRealTime();
BENCHMARK(BM_CheckFinite)->Apply(stage_table)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Solve)
    ->Apply(stage_table)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(2)
    ->UseRealTime();
// The whole run against the C library and Eigen, both using every thread they are given.
BENCHMARK(BM_WholeRun)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#ifdef GT_BENCH_EIGEN
BENCHMARK(BM_WholeRunCLibraryEigen)
    ->Arg(1200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
#endif

}  // namespace
