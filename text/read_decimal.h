// The inside of the real-number and count rules: a token's bytes become a decimal
// (sign, significand of at most 28 digits, power of ten) and then the nearest extended value.
// Several conversion paths exist; all give the same bits, the faster ones only where they can
// prove it, so tests may compare them against the exact one.
#pragma once

#include <cstdint>
#include <cstring>

namespace gt::text::detail {

// Longest token that a number read collects; the rest of a longer run is the next token.
constexpr int kMaxToken = 255;

// What a real token denotes once rounded to 28 significant digits.
struct Decimal {
  enum class Kind : uint8_t { kZero, kFinite, kInfinity, kNan };
  Kind kind = Kind::kZero;
  bool negative = false;
  // kFinite only: significand in [1, 10^28) and power of ten with |exponent| < 10000.
  unsigned __int128 significand = 0;
  int32_t exponent = 0;
};

// Scans a whole real token; false when the token breaks the real-number rule.
bool scan_real(const char* begin, const char* end, Decimal& out);

// Bytes that must be readable from the start of a token for scan_real_quick().
constexpr int kQuickReadable = 64;

// Scans the plain shapes of real tokens (sign, at most 28 digits around a point, an exponent
// of at most 5 digits) eight bytes at a time, straight from a buffer with kQuickReadable bytes
// readable from `begin`. On success `end` is set just past the token, which is followed by a
// byte <= 32. False leaves any other token, valid or not, to scan_real().
bool scan_real_quick(const char* begin, Decimal& out, const char*& end);

// Eight bytes from p, the first one lowest.
inline uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// How many of the eight bytes of x (first byte lowest) are decimal digits before the first
// byte that is not. A byte from 0xFA up carries into the next one, but it is itself caught by
// the high-nibble test, so only bytes after the first non-digit can be misjudged.
inline int digit_run(uint64_t x) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t kThirty = 0x3030303030303030ull;
  uint64_t bad = ((x & kHigh) ^ kThirty) | (((x + 0x0606060606060606ull) & kHigh) ^ kThirty);
  return bad == 0 ? 8 : __builtin_ctzll(bad) >> 3;
}

// The value of the first n (0..8) digit bytes of x.
inline uint64_t eight_digits(uint64_t x, int n) {
  // The digits move to the top and zeros come in as leading zeros; two shifts, so that n = 0
  // shifts out everything without an oversized shift.
  x = (x << (32 - 4 * n)) << (32 - 4 * n);
  x = ((x & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  x = ((x & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  return ((x & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The usual matrix entry, one to seven digits with an optional sign and followed by a byte
// <= 32, read straight from a buffer with kQuickReadable bytes readable from `begin`: the
// integer load converts it exactly, and a zero keeps the token's sign through the negation.
// On success `end` is set just past the token; false leaves the token to quick_real().
[[gnu::always_inline]] inline bool quick_whole(const char* begin, const char*& end,
                                               long double& out) {
  const char* p = begin;
  const bool negative = *p == '-';
  p += (*p == '-' || *p == '+');
  const uint64_t x = load8(p);
  const int n = digit_run(x);
  if (n == 0 || n == 8 || static_cast<unsigned char>(p[n]) > 32) return false;
  end = p + n;
  const long double v = static_cast<long double>(static_cast<int64_t>(eight_digits(x, n)));
  out = negative ? -v : v;
  return true;
}

// scan_real_quick() and to_extended() in one: the value of the token at `begin`, with `end`
// set past it, or `end` set to null when the token is left to scan_real().
long double quick_real(const char* begin, const char*& end);

// The nearest extended value to a decimal, ties to even, by the quickest path that decides.
long double to_extended(const Decimal& d);

// The individual paths. The two fast ones return false when they do not apply or, for the wide
// one, when the rounding lies too close to a halfway point to be decided from 256 bits.
// x87 path: significand below 2^64 and |exponent| <= 27, one exact power of ten, one rounding.
bool to_extended_short(const Decimal& d, long double& out);
// 128-bit path: exponent within the table of 128-bit powers of five, 256-bit product.
bool to_extended_wide(const Decimal& d, long double& out);
// Exact path for every decimal, through the C library's correctly rounded conversion.
long double to_extended_exact(const Decimal& d);

// Parses a real token to its value; throws "Invalid input" when the token breaks the rule.
long double parse_real(const char* begin, const char* end);
// The same without throwing: false when the token breaks the rule.
bool parse_real_or_fault(const char* begin, const char* end, long double& value);

// Parses a count token; throws "Invalid input" when the token breaks the rule or the value
// exceeds 4294967295.
uint32_t parse_count(const char* begin, const char* end);

}  // namespace gt::text::detail
