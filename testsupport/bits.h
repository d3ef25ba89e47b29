// The bits of 80-bit extended reals, for tests that compare results bit for bit.
// Only the kBytes bytes of the value count; the padding of a long double is never compared.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "extended/extended.h"

namespace gt::testsupport {

// The extended real with the given sign and exponent (16 bits) and significand (64 bits).
inline long double from_bits(uint16_t sign_exponent, uint64_t significand) {
  return extended::from_fields(sign_exponent, significand);
}

// True when a and b have the same 80 bits (a NaN equals itself, +0 differs from -0).
using extended::same_bits;

// Index of the first element whose 80 bits differ, -1 when none does, 0 for sizes that differ.
inline long first_difference(const std::vector<long double>& a, const std::vector<long double>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_bits(a[i], b[i])) return static_cast<long>(i);
  }
  return -1;
}

// The value bytes of an extended real in hex, most significant first: what a failed
// comparison of bits shows.
inline std::string bits(long double x) {
  unsigned char b[extended::kBytes];
  std::memcpy(b, &x, sizeof b);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = static_cast<int>(extended::kBytes) - 1; i >= 0; --i) {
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

}  // namespace gt::testsupport
