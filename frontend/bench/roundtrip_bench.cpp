// Number text through files, ours against the C library doing the same work:
//  - load: n(n+1) values of a data file's text, tokenised and converted (read_real over the
//    program's buffered input file, against strtold over the file read whole);
//  - round trip: n^2 values written as the scratch file (default form and a blank, through the
//    gate's writer) and read back, against snprintf("%.20Le ") and strtold.
//  - the same two shared between threads (read_values, and the gate's writer and reader with a
//    TextSharing), with 1 and 2 threads, against the plain one-thread loops above; the load and
//    the round trip's two halves apart also at n = 2000 and 3000 at each of
//    testsupport::bench_thread_counts() (the stage table of stages_bench.cpp).
// Values are whole numbers from -1000 to 1000 (kind 0) or decimals such as -123.456 (kind 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "extended/extended.h"
#include "numeric/parallel_read.h"
#include "numeric/scratch_text.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "runstate/run_state.h"
#include "testsupport/bench_threads.h"
#include "testsupport/temp_folder.h"
#include "text/text.h"

namespace {

// A temporary folder for the files of this benchmark, removed with them at exit.
gt::testsupport::TempFolder& folder() {
  static gt::testsupport::TempFolder f;
  return f;
}

std::string value_text(std::mt19937_64& rng, int kind) {
  char buf[32];
  if (kind == 0) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(rng() % 2001) - 1000);
  } else {
    const int m = static_cast<int>(rng() % 2000001) - 1000000;
    std::snprintf(buf, sizeof buf, "%s%d.%03d", m < 0 ? "-" : "", std::abs(m) / 1000,
                  std::abs(m) % 1000);
  }
  return buf;
}

// A file of `count` values, one row of `per_line` to a line, as in a data file's matrix.
const std::string& values_file(std::size_t count, uint32_t per_line, int kind) {
  static std::map<std::pair<std::size_t, int>, std::string> made;
  auto it = made.find({count, kind});
  if (it != made.end()) return it->second;
  const std::string name =
      folder().file("values" + std::to_string(count) + "_" + std::to_string(kind) + ".txt");
  std::mt19937_64 rng(count + kind);
  std::string s;
  for (std::size_t i = 0; i < count; ++i) {
    s += value_text(rng, kind);
    s += (i + 1) % per_line == 0 ? '\n' : ' ';
  }
  auto out = gt::platform::OutputFile::create(name);
  out->write(s);
  out->close();
  return made[{count, kind}] = name;
}

// The whole of a file into `text`, NUL-terminated for strtold; the caller keeps `text` from one
// iteration to the next so that the baseline pays for reading, not for fresh memory.
void slurp(const std::string& name, std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("open " + name);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  text.resize(static_cast<std::size_t>(size));
  if (std::fread(text.data(), 1, text.size(), f) != text.size()) {
    throw std::runtime_error("read " + name);
  }
  std::fclose(f);
}

void BM_LoadOurs(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::size_t count = static_cast<std::size_t>(n) * (n + 1);
  const std::string& name = values_file(count, n + 1, static_cast<int>(state.range(1)));
  std::vector<long double> v(count);
  for (auto _ : state) {
    auto in = gt::platform::InputFile::open(name);
    for (std::size_t i = 0; i < count; ++i) v[i] = gt::text::read_real(*in);
    in->close();
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_LoadStrtold(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::size_t count = static_cast<std::size_t>(n) * (n + 1);
  const std::string& name = values_file(count, n + 1, static_cast<int>(state.range(1)));
  std::vector<long double> v(count);
  std::string text;
  for (auto _ : state) {
    slurp(name, text);
    const char* p = text.c_str();
    for (std::size_t i = 0; i < count; ++i) {
      char* end;
      v[i] = std::strtold(p, &end);
      p = end;
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// n x n values of the given kind, as the gate takes them from the loaded matrix's columns.
gt::runstate::RunState staging_copy(uint32_t n, int kind) {
  gt::runstate::LoadedData data;
  data.N = n;
  data.loaded_matrix = gt::runstate::PackedMatrix(n, n + 1);
  std::mt19937_64 rng(n + kind);
  for (gt::extended::Packed& x : data.loaded_matrix.values())
    x = gt::extended::pack(std::strtold(value_text(rng, kind).c_str(), nullptr));
  return gt::runstate::RunState(std::move(data));
}

// The plain one-thread round trip: each value's default form and a blank into the file's
// buffer, then read_real value by value.
void BM_RoundTripOurs(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::runstate::RunState run = staging_copy(n, static_cast<int>(state.range(1)));
  const std::size_t count = static_cast<std::size_t>(n) * n;
  std::unique_ptr<long double[]> t(new long double[count]);
  for (auto _ : state) {
    auto out = gt::platform::OutputFile::create_unnamed(folder().path());
    out->append([n](std::string& buf) {
      gt::text::append_count(buf, n);
      buf += "\r\n";
    });
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c) {
        out->append([&](std::string& buf) {
          gt::text::append_default(buf, run.loaded_matrix().value(r, c));
          buf += ' ';
        });
      }
    }
    auto in = out->reread();
    if (gt::text::read_count(*in) != n) throw std::runtime_error("count");
    gt::text::read_line_end(*in);
    for (std::size_t i = 0; i < count; ++i) t[i] = gt::text::read_real(*in);
    in->close();
    benchmark::DoNotOptimize(t.get());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The gate's round trip shared between state.range(2) threads.
void BM_RoundTripShared(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::runstate::RunState run = staging_copy(n, static_cast<int>(state.range(1)));
  const gt::numeric::TextSharing sharing{static_cast<uint32_t>(state.range(2))};
  const std::size_t count = static_cast<std::size_t>(n) * n;
  std::unique_ptr<long double[]> t(new long double[count]);
  for (auto _ : state) {
    auto out = gt::platform::OutputFile::create_unnamed(folder().path());
    gt::numeric::write_scratch_text(*out, run.loaded_matrix(), n, nullptr, sharing);
    auto in = out->reread();
    gt::numeric::read_scratch_text(*in, n, out->bytes_written(), t.get(), nullptr, sharing);
    in->close();
    benchmark::DoNotOptimize(t.get());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The two halves of the shared round trip apart: the writing of the scratch text (argument 3
// is 0) or its reading back from a file written once (1).
void BM_RoundTripSharedHalf(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::runstate::RunState run = staging_copy(n, static_cast<int>(state.range(1)));
  const gt::numeric::TextSharing sharing{static_cast<uint32_t>(state.range(2))};
  const bool reading = state.range(3) != 0;
  const std::string name = folder().file("half.dat");
  auto written = gt::platform::OutputFile::create(name);
  gt::numeric::write_scratch_text(*written, run.loaded_matrix(), n, nullptr, sharing);
  written->flush();
  const uint64_t bytes = written->bytes_written();
  written->close();
  std::unique_ptr<long double[]> t(new long double[static_cast<std::size_t>(n) * n]);
  for (auto _ : state) {
    if (reading) {
      auto in = gt::platform::InputFile::open(name);
      gt::numeric::read_scratch_text(*in, n, bytes, t.get(), nullptr, sharing);
      in->close();
      benchmark::DoNotOptimize(t.get());
    } else {
      auto out = gt::platform::OutputFile::create_unnamed(folder().path());
      gt::numeric::write_scratch_text(*out, run.loaded_matrix(), n, nullptr, sharing);
      out->flush();
    }
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

// The load's values shared between state.range(2) threads.
void BM_LoadShared(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::size_t count = static_cast<std::size_t>(n) * (n + 1);
  const std::string& name = values_file(count, n + 1, static_cast<int>(state.range(1)));
  const gt::numeric::TextSharing sharing{static_cast<uint32_t>(state.range(2))};
  std::vector<long double> v(count);
  for (auto _ : state) {
    auto in = gt::platform::InputFile::open(name);
    gt::numeric::read_values(*in, v.data(), count, sharing);
    in->close();
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_RoundTripSnprintfStrtold(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  gt::runstate::RunState run = staging_copy(n, static_cast<int>(state.range(1)));
  const std::string name = folder().file("temp_c.dat");
  const std::size_t count = static_cast<std::size_t>(n) * n;
  std::unique_ptr<long double[]> t(new long double[count]);
  std::string text;
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("create " + name);
    std::fprintf(f, "%u\r\n", n);
    char buf[64];
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c) {
        const int len = std::snprintf(buf, sizeof buf, "%.20Le ", run.loaded_matrix().value(r, c));
        std::fwrite(buf, 1, static_cast<std::size_t>(len), f);
      }
    }
    if (std::fclose(f) != 0) throw std::runtime_error("close " + name);
    slurp(name, text);
    char* p;
    const unsigned long m = std::strtoul(text.c_str(), &p, 10);
    for (std::size_t i = 0; i < m * m; ++i) t[i] = std::strtold(p, &p);
    std::remove(name.c_str());
    benchmark::DoNotOptimize(t.get());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Arguments: n, kind of values.
#define GT_SIZES ->Args({1000, 0})->Args({1000, 1})->Args({2000, 0})->Args({2000, 1})
BENCHMARK(BM_LoadOurs) GT_SIZES->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadStrtold) GT_SIZES->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RoundTripOurs) GT_SIZES->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RoundTripSnprintfStrtold) GT_SIZES->Unit(benchmark::kMillisecond)->MinTime(2.0);
#undef GT_SIZES
// Arguments: n, kind of values, threads.
#define GT_SHARED                               \
  ->ArgsProduct({{1000, 2000}, {0, 1}, {1, 2}}) \
      ->Unit(benchmark::kMillisecond)           \
      ->MinTime(2.0)                            \
      ->UseRealTime()
BENCHMARK(BM_RoundTripShared) GT_SHARED;
// The load in the stage table: whole numbers at n = 2000 and 3000 at each thread count, after
// the rows of n = 1000 and of decimals at n = 2000 on one and two threads.
BENCHMARK(BM_LoadShared)
    ->ArgsProduct({{1000}, {0, 1}, {1, 2}})
    ->ArgsProduct({{2000}, {1}, {1, 2}})
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{2000, 3000}, {0}, gt::testsupport::bench_thread_counts()});
    })
    ->ArgNames({"n", "kind", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
// Arguments: n, kind of values, threads, half (0 writing, 1 reading). The scratch round trip's
// halves in the stage table: whole numbers at n = 2000 and 3000 at each thread count.
BENCHMARK(BM_RoundTripSharedHalf)
    ->ArgsProduct({{1000}, {0, 1}, {1, 2}, {0, 1}})
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->ArgsProduct({{2000, 3000}, {0}, gt::testsupport::bench_thread_counts(), {0, 1}});
    })
    ->ArgNames({"n", "kind", "threads", "half"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();
#undef GT_SHARED

}  // namespace
