// The full real-number rule on a whole token: signs, digits around a point, an exponent of any
// length, "inf" and "nan"; the significand rounded to 28 digits.
#include "text/scan_real.h"

namespace gt::text::detail {
namespace {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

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
  if (nsig > kKeptDigits && (round_digit > 5 || (round_digit == 5 && (sticky || (lo & 1) != 0)))) {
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

}  // namespace gt::text::detail
