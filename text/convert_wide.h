// The 128-bit conversion path: the normalised significand times a 128-bit power of five in a
// 256-bit product. It decides the rounding whenever the truncation error of the power cannot
// move the product across a halfway point, and says so by returning false otherwise.
#pragma once

#include <cstdint>

#include "extended/extended.h"
#include "text/pow5_table.h"
#include "text/read_decimal.h"

namespace gt::text::detail {

inline int leading_zeros128(unsigned __int128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi != 0) return __builtin_clzll(hi);
  return 64 + __builtin_clzll(static_cast<uint64_t>(x));
}

// The 128-bit path on a finite decimal; false when it does not apply or cannot decide.
[[gnu::always_inline]] inline bool wide_path(const Decimal& d, long double& out) {
  if (d.exponent < kWideMin || d.exponent > kWideMax) return false;
  const Pow5& p = pow5_table()[d.exponent - kWideMin];
  int lz = leading_zeros128(d.significand);
  unsigned __int128 s = d.significand << lz;
  uint64_t a1 = static_cast<uint64_t>(s >> 64);
  uint64_t a0 = static_cast<uint64_t>(s);

  // The 256-bit product w3:w2:w1:w0 of the normalised significand and the power of five.
  // A significand of at most 64 bits leaves a0 zero and needs only two of the four products.
  uint64_t w0, w1, w2, w3;
  if (a0 == 0) {
    unsigned __int128 p10 = static_cast<unsigned __int128>(a1) * p.lo;
    unsigned __int128 p11 = static_cast<unsigned __int128>(a1) * p.hi;
    unsigned __int128 upper = (p10 >> 64) + static_cast<uint64_t>(p11);
    w0 = 0;
    w1 = static_cast<uint64_t>(p10);
    w2 = static_cast<uint64_t>(upper);
    w3 = static_cast<uint64_t>(p11 >> 64) + static_cast<uint64_t>(upper >> 64);
  } else {
    unsigned __int128 p00 = static_cast<unsigned __int128>(a0) * p.lo;
    unsigned __int128 p01 = static_cast<unsigned __int128>(a0) * p.hi;
    unsigned __int128 p10 = static_cast<unsigned __int128>(a1) * p.lo;
    unsigned __int128 p11 = static_cast<unsigned __int128>(a1) * p.hi;
    w0 = static_cast<uint64_t>(p00);
    unsigned __int128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    w1 = static_cast<uint64_t>(mid);
    unsigned __int128 upper = (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11) + (mid >> 64);
    w2 = static_cast<uint64_t>(upper);
    w3 = static_cast<uint64_t>(p11 >> 64) + static_cast<uint64_t>(upper >> 64);
  }

  // Both factors have their top bit set, so the product needs a shift of 0 or 1 to bring its
  // top bit to bit 255; done without a branch, as either case is equally likely.
  uint64_t z = ~w3 >> 63;
  w3 = (w3 << z) | ((w2 >> 63) & z);
  w2 = (w2 << z) | ((w1 >> 63) & z);
  w1 = (w1 << z) | ((w0 >> 63) & z);
  w0 <<= z;

  // w3 is the truncated significand; w2:w1:w0 the 192 bits below it, halfway at 2^191.
  constexpr uint64_t kHalf = 1ull << 63;
  bool up;
  if (p.exact) {
    bool low = (w1 | w0) != 0;
    up = (w2 > kHalf) | ((w2 == kHalf) & (low | ((w3 & 1) != 0)));  // ties to even
  } else {
    // The truncated power of five makes the product fall short of the true one by less than
    // 2^129 units of w0 (after the shift), never by zero: the true value lies in
    // (product, product + 2^129). Only w2 = 2^63 - 2 or 2^63 - 1 leaves the side open.
    if (w2 - (kHalf - 2) < 2) return false;
    up = w2 >= kHalf;
  }

  // value = (w3 + up) * 2^exp2. The significand goes through the integer load of the x87 unit
  // and the power of two, with the sign, through an extended load that does not wait for the
  // rounding; the product of the two is exact.
  int32_t exp2 = 192 - static_cast<int32_t>(z) + p.exp2 - lz + d.exponent;
  long double scale = extended::from_fields(
      extended::sign_exponent(d.negative, static_cast<uint32_t>(exp2 + extended::kExponentBias)),
      kHalf);
  long double significand = static_cast<long double>(static_cast<int64_t>(w3 ^ kHalf)) +
                            (0x1p63L + static_cast<long double>(up));
  out = significand * scale;
  return true;
}

}  // namespace gt::text::detail
