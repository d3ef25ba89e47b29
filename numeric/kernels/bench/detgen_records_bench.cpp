// The gate's determinant on its two storages, from the same starting data: detgen_in_place on
// n x n 80-bit slots of 16 bytes (DetgenSlots) against detgen_in_place_records on 12-byte records
// (DetgenRecords, compact_detgen.h), one factorisation a run, the matrix copied back into the
// storage before each run outside the timing. RecordsFromSlots is what writing the n x n values
// into records costs on one thread (records::put_all), which a reader writing 80-bit slots
// does not pay. Kinds: random whole numbers in -1000..1000, decimals with three decimals in
// -1000..1000, and those decimals times 1e-20 and 1e40.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "numeric/kernels/compact_detgen.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/value_records.h"
#include "platform/cpu_count.h"
#include "platform/large_pages.h"

namespace {

using gt::numeric::kernels::records::Record;

std::vector<long double> matrix(uint32_t n, int64_t kind) {
  std::mt19937_64 gen(n * 2 + static_cast<uint64_t>(kind));
  std::uniform_int_distribution<int> integers(-1000, 1000);
  std::uniform_int_distribution<int> milli(-1000000, 1000000);
  const long double scale = kind == 2 ? 1e-20L : kind == 3 ? 1e40L : 1.0L;
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (auto& v : a) {
    v = kind == 0 ? static_cast<long double>(integers(gen))
                  : static_cast<long double>(milli(gen)) / 1000.0L * scale;
  }
  return a;
}

gt::numeric::kernels::KernelSetup setup_for(int64_t threads) {
  gt::numeric::kernels::KernelSetup setup;
  setup.tuning.threads = static_cast<uint32_t>(threads);
  setup.processors = gt::platform::usable_processors();
  setup.advise_storage = gt::platform::advise_large_pages;
  return setup;
}

// A block of `bytes`, 64-byte aligned, its pages advised as the run's working block is.
struct Block {
  explicit Block(std::size_t bytes)
      : data(static_cast<unsigned char*>(::operator new (bytes, std::align_val_t{64}))) {
    gt::platform::advise_large_pages(data, bytes);
    std::memset(data, 0, bytes);
  }
  ~Block() { ::operator delete (data, std::align_val_t{64}); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  unsigned char* data;
};

void BM_DetgenSlots(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> a = matrix(n, state.range(1));
  const gt::numeric::kernels::KernelSetup setup = setup_for(state.range(2));
  Block block(a.size() * sizeof(long double));
  long double* work = reinterpret_cast<long double*>(block.data);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work, a.data(), a.size() * sizeof(long double));
    state.ResumeTiming();
    const gt::numeric::kernels::Determinant d = gt::numeric::kernels::detgen_in_place(
        static_cast<int32_t>(n), static_cast<int32_t>(n), work, setup);
    benchmark::DoNotOptimize(d.f);
  }
}

void BM_DetgenRecords(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> a = matrix(n, state.range(1));
  std::vector<Record> records(a.size());
  gt::numeric::kernels::records::put_all(records.data(), a.data(), a.size());
  const gt::numeric::kernels::KernelSetup setup = setup_for(state.range(2));
  Block block(a.size() * sizeof(Record));
  Record* work = reinterpret_cast<Record*>(block.data);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work, records.data(), records.size() * sizeof(Record));
    state.ResumeTiming();
    const gt::numeric::kernels::Determinant d = gt::numeric::kernels::detgen_in_place_records(
        static_cast<int32_t>(n), static_cast<int32_t>(n), work, setup);
    benchmark::DoNotOptimize(d.f);
  }
}

void BM_RecordsFromSlots(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<long double> a = matrix(n, state.range(1));
  Block block(a.size() * sizeof(Record));
  Record* work = reinterpret_cast<Record*>(block.data);
  for (auto _ : state) {
    gt::numeric::kernels::records::put_all(work, a.data(), a.size());
    benchmark::ClobberMemory();
  }
}

void orders(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{2000, 3000}, {0, 1, 2, 3}, {1, 15}})
      ->ArgNames({"n", "kind", "threads"})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
}

BENCHMARK(BM_DetgenSlots)->Apply(orders);
BENCHMARK(BM_DetgenRecords)->Apply(orders);
BENCHMARK(BM_RecordsFromSlots)
    ->ArgsProduct({{2000, 3000}, {0, 1}})
    ->ArgNames({"n", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
