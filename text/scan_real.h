// The token scanner of the real-number rule: a token's bytes become a Decimal (sign, at most 28
// significant digits rounded half to even on the 29th and later ones, power of ten). The quick
// scanner takes the plain shapes eight bytes at a time and leaves every other token, valid or
// not, to the full one.
#pragma once

#include <cstdint>

#include "text/powers.h"
#include "text/read_decimal.h"

namespace gt::text::detail {

using u128 = unsigned __int128;
using powers::kPow10u64;

constexpr int kKeptDigits = 28;
constexpr int32_t kExponentCap = 100000;  // exponent digits stop counting at this value
constexpr int32_t kTotalLimit = 10000;    // a total power of ten this large is out of range

constexpr u128 kTen27 = static_cast<u128>(kPow10u64[19]) * kPow10u64[8];
constexpr u128 kTen28 = kTen27 * 10;

// Sets `out` to the decimal s * 10^(exponent + shift): `exponent` is the token's (below the
// cap in magnitude or at it), `shift` the move of the point.
inline void classify(u128 s, int32_t exponent, int32_t shift, Decimal& out) {
  int32_t total = exponent + shift;
  if (s == 0 || exponent <= -kExponentCap || total <= -kTotalLimit) {
    out.kind = Decimal::Kind::kZero;
  } else if (exponent >= kExponentCap || total >= kTotalLimit) {
    out.kind = Decimal::Kind::kInfinity;
  } else {
    out.kind = Decimal::Kind::kFinite;
    out.significand = s;
    out.exponent = total;
  }
}

[[gnu::always_inline]] inline bool scan_quick(const char* p, Decimal& out, const char*& end) {
  bool negative = *p == '-';
  p += (*p == '-' || *p == '+');
  uint64_t x = load8(p);
  int n = digit_run(x);
  if (n == 8) return false;
  int ndigits = n;
  u128 s = eight_digits(x, n);
  p += n;
  int shift = 0;
  if (*p == '.') {
    ++p;
    for (;;) {
      x = load8(p);
      n = digit_run(x);
      ndigits += n;
      if (ndigits > kKeptDigits) return false;
      s = s * kPow10u64[n] + eight_digits(x, n);
      shift -= n;
      p += n;
      if (n != 8) break;
    }
  }
  if (ndigits == 0) return false;
  int32_t exponent = 0;
  if ((*p | 0x20) == 'e') {
    ++p;
    if (static_cast<unsigned char>(*p) <= 32) return false;  // "1e": the rule's failure
    bool exponent_negative = *p == '-';
    p += (*p == '-' || *p == '+');
    x = load8(p);
    n = digit_run(x);
    if (n > 5) return false;
    exponent = static_cast<int32_t>(eight_digits(x, n));
    if (exponent_negative) exponent = -exponent;
    p += n;
  }
  if (static_cast<unsigned char>(*p) > 32) return false;
  end = p;
  out.negative = negative;
  classify(s, exponent, shift, out);
  return true;
}

}  // namespace gt::text::detail
