// The inside of the real-number and count rules: a token's bytes become a decimal
// (sign, significand of at most 28 digits, power of ten) and then the nearest extended value.
// Several conversion paths exist; all give the same bits, the faster ones only where they can
// prove it, so tests may compare them against the exact one.
#pragma once

#include <cstdint>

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

// Parses a count token; throws "Invalid input" when the token breaks the rule or the value
// exceeds 4294967295.
uint32_t parse_count(const char* begin, const char* end);

}  // namespace gt::text::detail
