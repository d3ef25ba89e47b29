// The digit string of an extended real: the first 22 significant digits of the exact binary
// value with a sticky flag, then the cut to 21 digits, and the display rounding.
#include "text/digits.h"

#include <gmp.h>

#include <array>
#include <cstring>

#include "extended/extended.h"
#include "text/powers.h"

namespace gt::text::writing {
namespace {

using u128 = unsigned __int128;

constexpr int kExponentBias = extended::kExponentBias;
using powers::kMaxPow5;
constexpr const auto& kPow5 = powers::kPow5Words;
constexpr const auto& kPow10 = powers::kPow10u128;
constexpr u128 k10e21 = kPow10[21];
constexpr u128 k10e22 = kPow10[22];
constexpr u128 k10e23 = kPow10[23];

int bit_length(uint64_t v) { return 64 - __builtin_clzll(v); }

// floor(b * log10(2)), exact for |b| below 20000 (log10(2) scaled by 2^32; the error stays far
// below the distance of b * log10(2) from the nearest integer in that range). Both routes
// check the digit count that follows from it, so a wrong guess could never go unnoticed.
int32_t floor_log10_pow2(int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(b) * 1292913986LL) >> 32);
}

// First guess of the decimal exponent: 10^(E0-1) <= v < 10^(E0+1).
int32_t guess_exp10(uint64_t significand, int32_t power2) {
  return floor_log10_pow2(power2 + bit_length(significand) - 1) + 1;
}

// floor(L / 2^r) for a four-word L, when it fits in 128 bits; sticky gets the dropped bits.
bool shift_right_4(const uint64_t (&l)[4], int r, u128& q, bool& sticky) {
  if (r >= 256) return false;
  int ws = r / 64, bs = r % 64;
  uint64_t w[8] = {l[0], l[1], l[2], l[3], 0, 0, 0, 0};
  bool lost = false;
  for (int i = 0; i < ws; ++i) lost |= w[i] != 0;
  if (bs != 0) lost |= (w[ws] & ((uint64_t{1} << bs) - 1)) != 0;
  uint64_t res[4];
  for (int i = 0; i < 4; ++i) {
    uint64_t lo = w[i + ws] >> bs;
    uint64_t hi = bs == 0 ? 0 : w[i + ws + 1] << (64 - bs);
    res[i] = lo | hi;
  }
  if (res[2] != 0 || res[3] != 0) return false;
  q = (static_cast<u128>(res[1]) << 64) | res[0];
  sticky = lost;
  return true;
}

// Writes the `count` low decimal digits of v (v < 10^count) as characters.
void put_digits(char* p, uint64_t v, int count) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int i = count;
  while (i >= 2) {
    uint64_t r = v % 100;
    v /= 100;
    i -= 2;
    std::memcpy(p + i, kPairs + 2 * r, 2);
  }
  if (i == 1) p[0] = static_cast<char>('0' + v);
}

// Adds one to digit m-1 of D and carries left; D ends at the digit that took the carry.
void round_up_at(Digits& dg, int32_t m) {
  int32_t i = m - 1;
  while (i >= 0 && dg.d[i] == '9') --i;
  if (i < 0) {
    dg.d[0] = '1';
    dg.n = 1;
    dg.exp10 += 1;
    return;
  }
  dg.d[i] += 1;
  dg.n = i + 1;
}

}  // namespace

Kind classify(Extended e) {
  const int exponent = e.sign_exponent & extended::kExponentMask;
  const bool integer_bit = (e.significand >> 63) != 0;
  if (exponent == 0) return e.significand == 0 ? Kind::kZero : Kind::kFinite;
  if (!integer_bit) return Kind::kNan;
  if (exponent == extended::kExponentMask) {
    return (e.significand << 1) == 0 ? Kind::kInfinity : Kind::kNan;
  }
  return Kind::kFinite;
}

int32_t power2_of(Extended e) {
  int exponent = e.sign_exponent & extended::kExponentMask;
  if (exponent == 0) exponent = 1;  // denormals and pseudo-denormals share the smallest scale
  return exponent - kExponentBias - 63;
}

bool leading22_fast(uint64_t significand, int32_t power2, Leading22& out) {
  const int32_t e0 = guess_exp10(significand, power2);
  const int32_t s0 = 22 - e0;  // v * 10^s0 has 22 or 23 integer digits
  u128 q0;
  bool sticky;
  if (s0 >= 0) {
    // v * 10^s0 = significand * 5^s0 * 2^(power2 + s0)
    if (s0 > kMaxPow5) return false;
    const auto& f = kPow5[s0];
    uint64_t p[4];
    u128 carry = 0;
    for (int i = 0; i < 3; ++i) {
      u128 t = static_cast<u128>(significand) * f[i] + carry;
      p[i] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    p[3] = static_cast<uint64_t>(carry);
    const int32_t t = power2 + s0;
    if (t >= 0) {
      if (t >= 64 || p[2] != 0 || p[3] != 0) return false;
      u128 p128 = (static_cast<u128>(p[1]) << 64) | p[0];
      if (t > 0 && (p128 >> (128 - t)) != 0) return false;
      q0 = p128 << t;
      sticky = false;
    } else {
      if (!shift_right_4(p, -t, q0, sticky)) return false;
    }
  } else {
    // v / 10^(-s0) with v = significand * 2^power2 an integer below 2^128
    const int32_t u = -s0;
    if (power2 < 0 || bit_length(significand) + power2 > 128 || u > 38) return false;
    const u128 num = static_cast<u128>(significand) << power2;
    q0 = num / kPow10[u];
    sticky = (num % kPow10[u]) != 0;
  }
  if (q0 < k10e21 || q0 >= k10e23) return false;
  if (q0 >= k10e22) {
    sticky |= (q0 % 10) != 0;
    q0 /= 10;
    out.exp10 = e0 + 1;
  } else {
    out.exp10 = e0;
  }
  out.q = q0;
  out.sticky = sticky;
  return true;
}

void leading22_exact(uint64_t significand, int32_t power2, Leading22& out) {
  mpz_t num, den, q, r, lo, hi;
  mpz_inits(num, den, q, r, lo, hi, nullptr);
  mpz_ui_pow_ui(lo, 10, 21);
  mpz_ui_pow_ui(hi, 10, 23);
  int32_t e0 = guess_exp10(significand, power2);
  bool sticky = false;
  for (;;) {
    // q = floor(significand * 2^power2 * 10^(22 - e0)), sticky = remainder != 0
    const int32_t s0 = 22 - e0;
    mpz_import(num, 1, -1, sizeof significand, 0, 0, &significand);
    if (power2 > 0) mpz_mul_2exp(num, num, static_cast<mp_bitcnt_t>(power2));
    mpz_set_ui(den, 1);
    if (s0 >= 0) {
      mpz_ui_pow_ui(r, 10, static_cast<unsigned long>(s0));
      mpz_mul(num, num, r);
    } else {
      mpz_ui_pow_ui(den, 10, static_cast<unsigned long>(-s0));
    }
    mpz_fdiv_qr(q, r, num, den);
    sticky = mpz_sgn(r) != 0;
    if (power2 < 0) {
      const auto shift = static_cast<mp_bitcnt_t>(-power2);
      if (mpz_sgn(q) != 0 && mpz_scan1(q, 0) < shift) sticky = true;
      mpz_fdiv_q_2exp(q, q, shift);
    }
    if (mpz_cmp(q, lo) < 0) {
      --e0;
      continue;
    }
    if (mpz_cmp(q, hi) >= 0) {
      ++e0;
      continue;
    }
    break;
  }
  if (mpz_cmp(q, hi) < 0) {
    mpz_ui_pow_ui(r, 10, 22);
    if (mpz_cmp(q, r) >= 0) {
      if (mpz_fdiv_q_ui(q, q, 10) != 0) sticky = true;
      ++e0;
    }
  }
  uint64_t words[2] = {0, 0};
  mpz_export(words, nullptr, -1, sizeof words[0], 0, 0, q);
  out.q = (static_cast<u128>(words[1]) << 64) | words[0];
  out.sticky = sticky;
  out.exp10 = e0;
  mpz_clears(num, den, q, r, lo, hi, nullptr);
}

Digits digits_of(Extended e) {
  Digits dg;
  if (classify(e) == Kind::kZero) {
    dg.n = 0;
    dg.exp10 = 1;
    return dg;
  }
  const uint64_t sig = e.significand;
  const int32_t p2 = power2_of(e);
  Leading22 l;
  if (!leading22_fast(sig, p2, l)) leading22_exact(sig, p2, l);

  // 22 digits: the high 11 come from (q >> 11) / 5^11, which equals q / 10^11 and fits 64 bits.
  const uint64_t high = static_cast<uint64_t>(l.q >> 11) / 48828125u;
  const uint64_t low = static_cast<uint64_t>(l.q - static_cast<u128>(high) * 100000000000u);
  put_digits(dg.d, high, 11);
  put_digits(dg.d + 11, low, 11);
  dg.exp10 = l.exp10;

  if (!l.sticky && l.exp10 < 22 && dg.d[21] == '0') {
    // No more than 21 digits: the integer part whole, the fraction up to its last non-zero digit.
    int32_t last = 21;
    while (dg.d[last - 1] == '0') --last;
    dg.n = last > l.exp10 ? last : l.exp10;
    return dg;
  }
  // More than 21 digits: to nearest, ties to even, the sticky flag standing for the rest.
  const char b = dg.d[21];
  const bool odd = ((dg.d[20] - '0') & 1) != 0;
  dg.n = 21;
  if (b > '5' || (b == '5' && (l.sticky || odd))) round_up_at(dg, 21);
  return dg;
}

void round_display(Digits& dg, int32_t m) {
  const int32_t n = dg.n;
  char b = dg.d[m];
  if (b == '4' && n >= m + 4 && (dg.d[n - 2] == '8' || dg.d[n - 2] == '9')) {
    bool nines = true;
    for (int32_t i = m + 1; i <= n - 3; ++i) {
      if (dg.d[i] != '9') {
        nines = false;
        break;
      }
    }
    if (nines) b = '9';
  }
  if (b >= '5') {
    round_up_at(dg, m);
  } else {
    dg.n = m;
  }
}

}  // namespace gt::text::writing
