// Writing speed: the default form against printf("%.20Le") and the fixed form (width 12, six
// decimals) against printf("%12.6Lf"), on short decimals and on values from 1e-30 to 1e30.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "text/text.h"

namespace {

// A power of two, so the `i++ % kValues` in the timed loops comes down to a cheap mask.
constexpr std::size_t kValues = 4096;

// Up to four integer digits and three decimals, either sign: -123.456 and the like.
const std::vector<long double>& short_decimals() {
  // Built once, on the first call, from a fixed seed, so both writers get the same values in the
  // same order.
  static const std::vector<long double> values = [] {
    std::mt19937_64 rng(1);
    std::vector<long double> v;
    char buf[32];
    for (std::size_t i = 0; i < kValues; ++i) {
      const int whole = static_cast<int>(rng() % 10000);
      const int frac = static_cast<int>(rng() % 1000);
      // %03d keeps the leading zeros of the fraction: whole 7 and frac 45 give "7.045", not
      // "7.45". Parsing the text gives the long double that a typed decimal would have.
      std::snprintf(buf, sizeof buf, "%s%d.%03d", (rng() & 1) ? "-" : "", whole, frac);
      v.push_back(std::strtold(buf, nullptr));
    }
    return v;
  }();
  return values;
}

// Random significands with decimal exponents from -30 to 30.
const std::vector<long double>& wide_values() {
  static const std::vector<long double> values = [] {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    std::vector<long double> v;
    for (std::size_t i = 0; i < kValues; ++i) {
      // unit(rng) carries only a double's precision; the added term, below 1e-10, fills the lower
      // digits that a wider long double can hold.
      const long double m =
          static_cast<long double>(unit(rng)) + static_cast<long double>(rng() % 1000000) * 1e-16L;
      // The remainder runs from 0 to 60, so e runs from -30 to 30.
      const int e = static_cast<int>(rng() % 61) - 30;
      long double x = m * std::pow(10.0L, e);
      v.push_back((rng() & 1) ? -x : x);
    }
    return v;
  }();
  return values;
}

const std::vector<long double>& pick(int set) {
  return set == 0 ? short_decimals() : wide_values();
}

void BM_OursDefault(benchmark::State& state) {
  // Fetched before the loop, so building the values on first use is not timed.
  const auto& v = pick(static_cast<int>(state.range(0)));
  std::string out;
  // Room is set aside once, so that the loop measures formatting rather than the growth of the
  // string.
  out.reserve(64);
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    gt::text::append_default(out, v[i++ % kValues]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PrintfDefault(benchmark::State& state) {
  const auto& v = pick(static_cast<int>(state.range(0)));
  char buf[64];
  std::size_t i = 0;
  for (auto _ : state) {
    // At most 27 characters for these values: sign, digit, point, 20 decimals and an exponent such
    // as e+30.
    int n = std::snprintf(buf, sizeof buf, "%.20Le", v[i++ % kValues]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OursFixed12_6(benchmark::State& state) {
  const auto& v = pick(static_cast<int>(state.range(0)));
  std::string out;
  out.reserve(64);
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    gt::text::append_fixed(out, v[i++ % kValues], 12, 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PrintfFixed12_6(benchmark::State& state) {
  const auto& v = pick(static_cast<int>(state.range(0)));
  // Values just under 1e31 take 31 integer digits; with sign, point and six decimals that is 39
  // characters, well within the buffer.
  char buf[96];
  std::size_t i = 0;
  for (auto _ : state) {
    // The width is a minimum: -123.456 becomes "-123.456000", 11 characters, and gets one leading
    // blank, while longer numbers are written whole.
    int n = std::snprintf(buf, sizeof buf, "%12.6Lf", v[i++ % kValues]);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf);
  }
  // One value is written per iteration, so the items per second reported are values per second.
  state.SetItemsProcessed(state.iterations());
}

// Argument 0: short decimals; 1: values from 1e-30 to 1e30.
BENCHMARK(BM_OursDefault)->Arg(0)->Arg(1);
BENCHMARK(BM_PrintfDefault)->Arg(0)->Arg(1);
BENCHMARK(BM_OursFixed12_6)->Arg(0)->Arg(1);
BENCHMARK(BM_PrintfFixed12_6)->Arg(0)->Arg(1);

}  // namespace
