// Square matrices of random values for the kernels' tests, row-major, the same for a seed on
// every run: decimals of three places in (-100, 100), scaled, and whole numbers in a range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace gt::testsupport {

// n x n decimals d / 1000 for whole d in [-99999, 99999], each times `scale`.
inline std::vector<long double> random_decimals(uint32_t n, unsigned seed,
                                                long double scale = 1.0L) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> digits(-99999, 99999);
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (auto& v : a) v = static_cast<long double>(digits(gen)) / 1000.0L * scale;
  return a;
}

// n x n whole numbers in [least, most].
inline std::vector<long double> random_integers(uint32_t n, unsigned seed, int least, int most) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> values(least, most);
  std::vector<long double> a(static_cast<std::size_t>(n) * n);
  for (auto& v : a) v = static_cast<long double>(values(gen));
  return a;
}

}  // namespace gt::testsupport
