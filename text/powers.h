// Exact powers of ten and five, shared by the reading and the writing of numbers: 10^k as 64-bit
// and 128-bit integers and as extended reals (all exact), and 5^k in three 64-bit words.
#pragma once

#include <array>
#include <cstdint>

namespace gt::text::powers {

using u128 = unsigned __int128;

// 10^k for k = 0 .. 19: every power of ten that fits 64 bits.
inline constexpr uint64_t kPow10u64[20] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};

// 10^k for k = 0 .. 38: every power of ten that fits 128 bits.
constexpr std::array<u128, 39> make_pow10() {
  std::array<u128, 39> t{};
  u128 v = 1;
  for (auto& e : t) {
    e = v;
    v *= 10;
  }
  return t;
}
inline constexpr std::array<u128, 39> kPow10u128 = make_pow10();

// 10^k for k = 0 .. 27 as extended reals: exact, since 5^27 < 2^64.
inline constexpr int kExactPow10Max = 27;
inline constexpr long double kPow10ld[kExactPow10Max + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// 5^k in three little-endian 64-bit words, for k = 0 .. kMaxPow5 (the largest that fits).
inline constexpr int kMaxPow5 = 82;
constexpr std::array<std::array<uint64_t, 3>, kMaxPow5 + 1> make_pow5() {
  std::array<std::array<uint64_t, 3>, kMaxPow5 + 1> t{};
  std::array<uint64_t, 3> v{1, 0, 0};
  for (int k = 0; k <= kMaxPow5; ++k) {
    t[k] = v;
    u128 carry = 0;
    for (auto& w : v) {
      u128 p = static_cast<u128>(w) * 5 + carry;
      w = static_cast<uint64_t>(p);
      carry = p >> 64;
    }
  }
  return t;
}
inline constexpr auto kPow5Words = make_pow5();

}  // namespace gt::text::powers
