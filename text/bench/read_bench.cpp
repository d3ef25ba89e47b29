// Reading reals: short data-file decimals and 29-character default-form tokens, through
// read_real over a buffered source, against strtold walking the same text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "text/text.h"

namespace {

constexpr int kTokens = 100000;

// A source that hands over a text in buffer-sized refills, as a file read would.
class ViewSource : public gt::text::Source {
 public:
  explicit ViewSource(std::string_view text) : text_(text) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    std::size_t n = text_.size() - offset_;
    if (n > capacity) n = capacity;
    std::memcpy(buffer, text_.data() + offset_, n);
    offset_ += n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

// Set (a): data-file rows of ten values with up to 4 integer digits and up to 3 decimals.
const std::string& short_decimals() {
  static const std::string text = [] {
    std::mt19937_64 rng(1);
    std::string s;
    for (int i = 0; i < kTokens; ++i) {
      if (rng() % 2) s += '-';
      s += std::to_string(rng() % 10000);
      int decimals = static_cast<int>(rng() % 4);
      if (decimals > 0) {
        s += '.';
        for (int k = 0; k < decimals; ++k) s += static_cast<char>('0' + rng() % 10);
      }
      s += (i % 10 == 9) ? "\r\n" : " ";
    }
    return s;
  }();
  return text;
}

// Set (b): the scratch-file layout, default-form tokens each followed by one blank, of random
// finite values with decimal exponents from -30 to 30.
const std::string& default_forms() {
  static const std::string text = [] {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::string s;
    for (int i = 0; i < kTokens; ++i) {
      int e10 = static_cast<int>(rng() % 61) - 30;
      long double x = static_cast<long double>(mantissa(rng)) *
                      (1.0L + static_cast<long double>(rng() >> 11) * 0x1p-60L);
      x *= std::pow(10.0L, static_cast<long double>(e10));
      if (rng() % 2) x = -x;
      char raw[64];
      std::snprintf(raw, sizeof raw, "%.20Le", x);
      const char* e = std::strchr(raw, 'e');
      int exponent = std::atoi(e + 1);
      char out[64];
      std::snprintf(out, sizeof out, "%s%.*sE%c%04d", raw[0] == '-' ? "" : " ",
                    static_cast<int>(e - raw), raw, exponent < 0 ? '-' : '+',
                    exponent < 0 ? -exponent : exponent);
      s += out;
      s += ' ';
    }
    return s;
  }();
  return text;
}

void read_with_read_real(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    ViewSource in(text);
    long double sum = 0;
    for (int i = 0; i < kTokens; ++i) sum += gt::text::read_real(in);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTokens);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void read_with_strtold(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    const char* p = text.c_str();
    long double sum = 0;
    for (int i = 0; i < kTokens; ++i) {
      char* end;
      sum += std::strtold(p, &end);
      p = end;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kTokens);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ReadReal_ShortDecimals(benchmark::State& state) {
  read_with_read_real(state, short_decimals());
}
void BM_Strtold_ShortDecimals(benchmark::State& state) {
  read_with_strtold(state, short_decimals());
}
void BM_ReadReal_DefaultForm(benchmark::State& state) {
  read_with_read_real(state, default_forms());
}
void BM_Strtold_DefaultForm(benchmark::State& state) { read_with_strtold(state, default_forms()); }

BENCHMARK(BM_ReadReal_ShortDecimals);
BENCHMARK(BM_Strtold_ShortDecimals);
BENCHMARK(BM_ReadReal_DefaultForm);
BENCHMARK(BM_Strtold_DefaultForm);

}  // namespace
