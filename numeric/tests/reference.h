// Helpers of the numeric tests: values shown by their ten bytes, and a literal rendering of the
// complete-pivoting elimination that the optimised kernel must match to the bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gt::numeric {

// The ten value bytes of an extended real in hex, most significant first.
inline std::string bits(long double x) {
  unsigned char b[10];
  std::memcpy(b, &x, sizeof b);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 9; i >= 0; --i) {
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

inline std::vector<std::string> bits(const std::vector<long double>& v) {
  std::vector<std::string> out;
  for (long double x : v) out.push_back(bits(x));
  return out;
}

// A literal rendering of the elimination: a separate search before each step; a block of
// zeros exchanges nothing.
inline void reference_solve(uint32_t n, std::vector<long double>& ab, std::vector<long double>& c,
                            std::vector<long double>& x) {
  const std::size_t w = n + 1;
  for (uint32_t p = 0; p < n; ++p) c[p] = p;
  uint32_t U = 0, V = 0;
  for (uint32_t k = 0; k + 1 < n; ++k) {
    long double W = 0;
    for (uint32_t r = k; r < n; ++r)
      for (uint32_t s = k; s < n; ++s)
        if (std::fabs(ab[r * w + s]) > W) {
          U = r;
          V = s;
          W = std::fabs(ab[r * w + s]);
        }
    if (W == 0) U = V = k;
    if (U != k)
      for (uint32_t s = k; s <= n; ++s) std::swap(ab[U * w + s], ab[k * w + s]);
    if (V != k) {
      for (uint32_t r = 0; r < n; ++r) std::swap(ab[r * w + V], ab[r * w + k]);
      std::swap(c[V], c[k]);
    }
    for (uint32_t r = k + 1; r < n; ++r) {
      const long double P = ab[r * w + k] / ab[k * w + k];
      for (uint32_t s = k + 1; s <= n; ++s) {
        const long double prod = P * ab[k * w + s];
        ab[r * w + s] = ab[r * w + s] - prod;
      }
    }
  }
  for (uint32_t r = n; r-- > 0;) {
    long double P = ab[r * w + n];
    for (uint32_t s = r + 1; s < n; ++s) {
      const long double prod = ab[r * w + s] * x[static_cast<uint32_t>(c[s])];
      P = P - prod;
    }
    x[static_cast<uint32_t>(c[r])] = P / ab[r * w + r];
  }
}

}  // namespace gt::numeric
