// Real and count tokens to values. The real conversion tries, in order: a 256-bit product with
// a 128-bit power of five, which decides the rounding whenever the truncation error of the
// power cannot move it across a halfway point; one x87 operation with an exact power of ten;
// and the C library's correctly rounded strtold on the canonical 28-digit decimal. The x87
// steps rely on the extended precision control that the program runs with.
#include "text/read_decimal.h"

#include <emmintrin.h>
#include <gmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/run_error.h"

namespace gt::text::detail {

namespace {

using u128 = unsigned __int128;

constexpr int kKeptDigits = 28;
constexpr int32_t kExponentCap = 100000;  // exponent digits stop counting at this value
constexpr int32_t kTotalLimit = 10000;    // a total power of ten this large is out of range

constexpr uint64_t kPow10u64[20] = {1ull,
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

// 10^0 .. 10^27 are exact in the 64-bit significand (5^27 < 2^64).
constexpr int kShortMaxExponent = 27;
constexpr long double kPow10ld[kShortMaxExponent + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

constexpr u128 kTen27 = static_cast<u128>(kPow10u64[19]) * kPow10u64[8];
constexpr u128 kTen28 = kTen27 * 10;

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// An extended value from its fields: sign, biased exponent and 64-bit significand, written
// to memory in one 16-byte store and loaded by the x87 unit.
inline long double from_fields(bool negative, uint32_t biased_exponent, uint64_t significand) {
  uint64_t top = biased_exponent | (negative ? 0x8000u : 0u);
  alignas(16) unsigned char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes),
                  _mm_set_epi64x(static_cast<long long>(top), static_cast<long long>(significand)));
  long double x;
  static_assert(sizeof x == 16, "x87 extended in 16 bytes");
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

inline long double signed_zero(bool negative) { return from_fields(negative, 0, 0); }
inline long double signed_infinity(bool negative) {
  return from_fields(negative, 0x7FFF, 0x8000000000000000ull);
}

// 5^e ~ mantissa * 2^exp2 with the mantissa in [2^127, 2^128); exact when 5^e fits 128 bits.
struct Pow5 {
  uint64_t hi;
  uint64_t lo;
  int32_t exp2;
  bool exact;
};

// Every result of the table's range is a normal extended value: 10^-512 and 10^(28+512) lie
// well inside the exponent range, so the wide path never meets denormals or overflow.
constexpr int kWideMin = -512;
constexpr int kWideMax = 512;

std::vector<Pow5> build_pow5_table() {
  std::vector<Pow5> table;
  table.reserve(kWideMax - kWideMin + 1);
  mpz_t power, m;
  mpz_init(power);
  mpz_init(m);
  for (int e = kWideMin; e <= kWideMax; ++e) {
    unsigned long k = static_cast<unsigned long>(e < 0 ? -e : e);
    mpz_ui_pow_ui(power, 5, k);
    long bits = static_cast<long>(mpz_sizeinbase(power, 2));
    Pow5 entry{};
    if (e >= 0) {
      if (bits <= 128) {
        mpz_mul_2exp(m, power, static_cast<mp_bitcnt_t>(128 - bits));
        entry.exact = true;
      } else {
        mpz_fdiv_q_2exp(m, power, static_cast<mp_bitcnt_t>(bits - 128));
        entry.exact = false;
      }
      entry.exp2 = static_cast<int32_t>(bits - 128);
    } else {
      // floor(2^(127 + bits) / 5^k) lies in (2^127, 2^128): 5^k is not a power of two.
      mpz_set_ui(m, 1);
      mpz_mul_2exp(m, m, static_cast<mp_bitcnt_t>(127 + bits));
      mpz_fdiv_q(m, m, power);
      entry.exact = false;
      entry.exp2 = static_cast<int32_t>(-(127 + bits));
    }
    static_assert(sizeof(mp_limb_t) == 8, "64-bit limbs");
    entry.lo = mpz_getlimbn(m, 0);
    entry.hi = mpz_getlimbn(m, 1);
    table.push_back(entry);
  }
  mpz_clear(m);
  mpz_clear(power);
  return table;
}

const Pow5* pow5_table() {
  static const std::vector<Pow5> table = build_pow5_table();
  return table.data();
}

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

inline int leading_zeros128(u128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi != 0) return __builtin_clzll(hi);
  return 64 + __builtin_clzll(static_cast<uint64_t>(x));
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

// The 128-bit path on a finite decimal; false when it does not apply or cannot decide.
[[gnu::always_inline]] inline bool wide_path(const Decimal& d, long double& out) {
  if (d.exponent < kWideMin || d.exponent > kWideMax) return false;
  const Pow5& p = pow5_table()[d.exponent - kWideMin];
  int lz = leading_zeros128(d.significand);
  u128 s = d.significand << lz;
  uint64_t a1 = static_cast<uint64_t>(s >> 64);
  uint64_t a0 = static_cast<uint64_t>(s);

  // The 256-bit product w3:w2:w1:w0 of the normalised significand and the power of five.
  // A significand of at most 64 bits leaves a0 zero and needs only two of the four products.
  uint64_t w0, w1, w2, w3;
  if (a0 == 0) {
    u128 p10 = static_cast<u128>(a1) * p.lo;
    u128 p11 = static_cast<u128>(a1) * p.hi;
    u128 upper = (p10 >> 64) + static_cast<uint64_t>(p11);
    w0 = 0;
    w1 = static_cast<uint64_t>(p10);
    w2 = static_cast<uint64_t>(upper);
    w3 = static_cast<uint64_t>(p11 >> 64) + static_cast<uint64_t>(upper >> 64);
  } else {
    u128 p00 = static_cast<u128>(a0) * p.lo;
    u128 p01 = static_cast<u128>(a0) * p.hi;
    u128 p10 = static_cast<u128>(a1) * p.lo;
    u128 p11 = static_cast<u128>(a1) * p.hi;
    w0 = static_cast<uint64_t>(p00);
    u128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    w1 = static_cast<uint64_t>(mid);
    u128 upper = (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11) + (mid >> 64);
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
  long double scale = from_fields(d.negative, static_cast<uint32_t>(exp2 + 16383), kHalf);
  long double significand = static_cast<long double>(static_cast<int64_t>(w3 ^ kHalf)) +
                            (0x1p63L + static_cast<long double>(up));
  out = significand * scale;
  return true;
}

}  // namespace

bool scan_real(const char* p, const char* end, Decimal& out) {
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  out.negative = negative;
  out.significand = 0;
  out.exponent = 0;
  if (p == end) return false;
  char c = *p;
  if (!is_digit(c) && c != '.' && c != 'e' && c != 'E') {
    if (end - p != 3) return false;
    // Setting bit 5 lower-cases letters and maps no other byte onto "i", "n", "f" or "a".
    char a = static_cast<char>(p[0] | 0x20);
    char b = static_cast<char>(p[1] | 0x20);
    char d = static_cast<char>(p[2] | 0x20);
    if (a == 'i' && b == 'n' && d == 'f') {
      out.kind = Decimal::Kind::kInfinity;
      return true;
    }
    if (a == 'n' && b == 'a' && d == 'n') {
      out.kind = Decimal::Kind::kNan;
      out.negative = true;
      return true;
    }
    return false;
  }

  // Significant digits: the first 19 in `hi`, the next 9 in `lo`, the 29th as the rounding
  // digit, any later non-zero one as the tie breaker. `shift` is the power of ten that turns
  // the kept digits, read as an integer, into the significand's value.
  uint64_t hi = 0;
  uint64_t lo = 0;
  int nsig = 0;
  int shift = 0;
  unsigned round_digit = 0;
  bool sticky = false;
  auto take = [&](unsigned digit) {
    if (nsig < 19) {
      hi = hi * 10 + digit;
    } else if (nsig < kKeptDigits) {
      lo = lo * 10 + digit;
    } else if (nsig == kKeptDigits) {
      round_digit = digit;
    } else {
      sticky |= digit != 0;
    }
    ++nsig;
  };

  while (p != end && *p == '0') ++p;
  while (p != end && is_digit(*p)) {
    take(static_cast<unsigned>(*p - '0'));
    if (nsig > kKeptDigits) ++shift;
    ++p;
  }
  if (p != end && *p == '.') {
    ++p;
    if (nsig == 0) {
      while (p != end && *p == '0') {
        --shift;
        ++p;
      }
    }
    while (p != end && is_digit(*p)) {
      if (nsig < kKeptDigits) --shift;
      take(static_cast<unsigned>(*p - '0'));
      ++p;
    }
  }
  int32_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p == end) return false;
    bool exponent_negative = false;
    if (*p == '+' || *p == '-') {
      exponent_negative = *p == '-';
      ++p;
    }
    while (p != end && is_digit(*p)) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (p != end) return false;

  if (nsig == 0) {
    out.kind = Decimal::Kind::kZero;
    return true;
  }
  u128 s = hi;
  int kept = nsig < kKeptDigits ? nsig : kKeptDigits;
  if (kept > 19) s = s * kPow10u64[kept - 19] + lo;
  if (nsig > kKeptDigits &&
      (round_digit > 5 || (round_digit == 5 && (sticky || (lo & 1) != 0)))) {
    ++s;
  }
  if (s == kTen28) {
    s = kTen27;
    ++shift;
  }
  classify(s, exponent, shift, out);
  return true;
}

bool scan_real_quick(const char* begin, Decimal& out, const char*& end) {
  return scan_quick(begin, out, end);
}

bool to_extended_short(const Decimal& d, long double& out) {
  if ((d.significand >> 64) != 0 || d.exponent < -kShortMaxExponent ||
      d.exponent > kShortMaxExponent) {
    return false;
  }
  // Both operands are exact, so the single rounding of the product or quotient is the
  // correctly rounded result.
  long double s = static_cast<long double>(static_cast<uint64_t>(d.significand));
  long double v = d.exponent >= 0 ? s * kPow10ld[d.exponent] : s / kPow10ld[-d.exponent];
  out = d.negative ? -v : v;
  return true;
}

long double to_extended_exact(const Decimal& d) {
  switch (d.kind) {
    case Decimal::Kind::kZero: return signed_zero(d.negative);
    case Decimal::Kind::kInfinity: return signed_infinity(d.negative);
    case Decimal::Kind::kNan: return from_fields(true, 0x7FFF, 0xC000000000000000ull);
    case Decimal::Kind::kFinite: break;
  }
  // The canonical text "digitsE<exponent>" has no decimal point, so no locale can change it.
  char digits[40];
  int n = 0;
  u128 s = d.significand;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(s % 10));
    s /= 10;
  } while (s != 0);
  char text[64];
  int len = 0;
  while (n > 0) text[len++] = digits[--n];
  std::snprintf(text + len, sizeof text - static_cast<std::size_t>(len), "E%d",
                static_cast<int>(d.exponent));
  int saved_errno = errno;
  long double v = std::strtold(text, nullptr);
  errno = saved_errno;
  return d.negative ? -v : v;
}

long double to_extended(const Decimal& d) {
  if (d.kind != Decimal::Kind::kFinite) return to_extended_exact(d);
  long double v;
  if (wide_path(d, v) || to_extended_short(d, v)) return v;
  return to_extended_exact(d);
}

bool to_extended_wide(const Decimal& d, long double& out) {
  return d.kind == Decimal::Kind::kFinite && wide_path(d, out);
}

long double quick_real(const char* begin, const char*& end) {
  long double whole;
  if (quick_whole(begin, end, whole)) return whole;
  Decimal d;
  if (!scan_quick(begin, d, end)) {
    end = nullptr;
    return 0;
  }
  long double v;
  if (d.kind == Decimal::Kind::kFinite && wide_path(d, v)) return v;
  return to_extended(d);
}

long double parse_real(const char* begin, const char* end) {
  Decimal d;
  if (!scan_real(begin, end, d)) throw invalid_input();
  return to_extended(d);
}

uint32_t parse_count(const char* p, const char* end) {
  if (p != end && *p == '+') ++p;
  unsigned base = 10;
  if (p != end) {
    char c = *p;
    if (c == '$' || c == 'x' || c == 'X') {
      base = 16;
      ++p;
    } else if (c == '%') {
      base = 2;
      ++p;
    } else if (c == '&') {
      base = 8;
      ++p;
    } else if (c == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
      base = 16;
      p += 2;
    }
  }
  if (p == end) throw invalid_input();
  uint64_t value = 0;
  for (; p != end; ++p) {
    char c = *p;
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      throw invalid_input();
    }
    if (digit >= base) throw invalid_input();
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) throw invalid_input();
  }
  return static_cast<uint32_t>(value);
}

}  // namespace gt::text::detail
