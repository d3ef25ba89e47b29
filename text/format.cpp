// Writing numbers: the default form, the fixed form, the exponential form with width, counts.
// Each text is built in a buffer on the stack and appended to the caller's string.
#include <cassert>
#include <cstring>

#include "extended/extended.h"
#include "text/digits.h"
#include "text/text.h"

namespace gt::text {
namespace {

using writing::Digits;
using writing::Extended;
using writing::Kind;

constexpr int32_t kDefaultDigits = 21;
// A finite value written with 21 digits is exactly 29 characters long: sign, digit, point, 20
// digits, 'E', exponent sign and four exponent digits. Only the special values need padding to
// this width in the default form.
constexpr int32_t kDefaultWidth = 29;
constexpr int32_t kMaxDecimals = 216;
// Longest text of the fixed form; append_fixed sizes its buffer from it and switches to the
// exponential form beyond it.
constexpr int32_t kMaxText = 255;

// A zero or negative width adds nothing, and text longer than the width is kept whole.
void pad_to(std::string& out, int32_t width, std::size_t len) {
  if (width > 0 && static_cast<std::size_t>(width) > len) {
    out.append(static_cast<std::size_t>(width) - len, ' ');
  }
}

void append_padded(std::string& out, int32_t width, const char* text, std::size_t len) {
  pad_to(out, width, len);
  out.append(text, len);
}

// "+Inf", "-Inf" or "Nan", right-aligned in `width` columns.
void append_special(std::string& out, Kind kind, bool negative, int32_t width) {
  const char* text = kind == Kind::kNan ? "Nan" : (negative ? "-Inf" : "+Inf");
  append_padded(out, width, text, std::strlen(text));
}

// Exponential text with p significant digits (2..21) of a finite value into buf; returns the
// length (at most 29).
std::size_t exponential_text(char* buf, bool negative, Digits dg, int32_t p) {
  // Zero has no digits but exp10 = 1, so x keeps its 0 here and the exponent prints as E+0000.
  int32_t x = 0;
  if (dg.n > 0) {
    x = dg.exp10 - 1;
    if (dg.n > p) {
      writing::round_display(dg, p);
      // Rounding can carry out of the first digit (9.99 becomes "1" with exp10 one higher), so the
      // exponent is taken again.
      x = dg.exp10 - 1;
    }
  }
  char* o = buf;
  *o++ = negative ? '-' : ' ';
  *o++ = dg.n > 0 ? dg.d[0] : '0';
  *o++ = '.';
  // Rounding may leave fewer than p digits; the characters past dg.n are stale, so zeros stand in
  // for them.
  for (int32_t i = 1; i < p; ++i) *o++ = i < dg.n ? dg.d[i] : '0';
  *o++ = 'E';
  *o++ = x >= 0 ? '+' : '-';
  uint32_t ax = x >= 0 ? static_cast<uint32_t>(x) : 0u - static_cast<uint32_t>(x);
  char tmp[12];
  int k = 0;
  do {
    tmp[k++] = static_cast<char>('0' + ax % 10);
    ax /= 10;
  } while (ax != 0);
  while (k < 4) tmp[k++] = '0';
  while (k > 0) *o++ = tmp[--k];
  return static_cast<std::size_t>(o - buf);
}

// The exponential text takes p + 8 characters, so width 20 gives 12 digits. Below width 10 the
// two-digit minimum overruns the width. The 64-bit subtraction cannot overflow for a very negative
// width.
int32_t digits_for_width(int32_t width) {
  int64_t p = static_cast<int64_t>(width) - 8;
  if (p < 2) p = 2;
  if (p > kDefaultDigits) p = kDefaultDigits;
  return static_cast<int32_t>(p);
}

void append_exponential_of(std::string& out, const Extended& e, Kind kind, int32_t width) {
  const bool negative = (e.sign_exponent & extended::kSignBit) != 0;
  if (kind == Kind::kInfinity || kind == Kind::kNan) {
    append_special(out, kind, negative, width);
    return;
  }
  char buf[32];
  std::size_t len = exponential_text(buf, negative, writing::digits_of(e), digits_for_width(width));
  append_padded(out, width, buf, len);
}

}  // namespace

void append_default(std::string& out, long double x) {
  assert(extended::arithmetic_is_set());
  const Extended e = extended::fields_of(x);
  const Kind kind = writing::classify(e);
  const bool negative = (e.sign_exponent & extended::kSignBit) != 0;
  if (kind == Kind::kInfinity || kind == Kind::kNan) {
    append_special(out, kind, negative, kDefaultWidth);
    return;
  }
  char buf[32];
  std::size_t len = exponential_text(buf, negative, writing::digits_of(e), kDefaultDigits);
  out.append(buf, len);
}

std::string default_form(long double x) {
  std::string s;
  append_default(s, x);
  return s;
}

void append_exponential(std::string& out, long double x, int32_t width) {
  assert(extended::arithmetic_is_set());
  const Extended e = extended::fields_of(x);
  append_exponential_of(out, e, writing::classify(e), width);
}

std::string exponential_form(long double x, int32_t width) {
  std::string s;
  append_exponential(s, x, width);
  return s;
}

void append_fixed(std::string& out, long double x, int32_t width, int32_t decimals) {
  assert(extended::arithmetic_is_set());
  const Extended e = extended::fields_of(x);
  const Kind kind = writing::classify(e);
  const bool negative = (e.sign_exponent & extended::kSignBit) != 0;
  if (kind == Kind::kInfinity || kind == Kind::kNan) {
    append_special(out, kind, negative, width);
    return;
  }
  if (decimals < 0) {
    append_exponential_of(out, e, kind, width);
    return;
  }
  const int32_t d = decimals > kMaxDecimals ? kMaxDecimals : decimals;
  // The unrounded digits are kept for the exponential fallback below, which must not round a
  // second time.
  const Digits exact = writing::digits_of(e);
  Digits dg = exact;
  // Keep E + d digits: none when the value lies below the last decimal shown.
  const int64_t keep = static_cast<int64_t>(dg.exp10) + d;
  // The value is below a tenth of the last decimal shown, so it prints as zeros, still with its
  // sign. At keep == 0 the first digit decides: 0.0625 with one decimal becomes 0.1.
  if (keep < 0) {
    dg.n = 0;
  } else if (keep < dg.n) {
    writing::round_display(dg, static_cast<int32_t>(keep));
  }
  // Read only after rounding, since a carry can lengthen the integer part: 99.96 with one decimal
  // gives 100.0.
  const int32_t ex = dg.exp10;
  const bool int_digits = ex > 0 && dg.n > 0;
  // Counted before anything is written, so the buffer below cannot overflow. With 216 decimals, a
  // non-negative value has room for 38 integer digits.
  const int64_t len = (negative ? 1 : 0) + (int_digits ? ex : 1) + (d > 0 ? 1 + d : 0);
  if (len > kMaxText) {
    char buf[32];
    std::size_t n = exponential_text(buf, negative, exact, digits_for_width(width));
    append_padded(out, width, buf, n);
    return;
  }

  char buf[kMaxText + 1];
  char* o = buf;
  if (negative) *o++ = '-';
  int32_t used = 0;  // digits of D spent on the integer part
  if (!int_digits) {
    *o++ = '0';
  } else {
    used = ex < dg.n ? ex : dg.n;
    std::memcpy(o, dg.d, static_cast<std::size_t>(used));
    o += used;
    // Integer places beyond the digits held are filled with zeros: 1e25 has one digit and ex = 26,
    // so 25 zeros follow.
    for (int32_t i = used; i < ex; ++i) *o++ = '0';
  }
  if (d > 0) {
    *o++ = '.';
    char* frac = o;
    // A negative exponent means zeros between the point and the first digit: 0.00390625 with five
    // decimals has ex = -2, giving "00" and then "391".
    if (ex < 0) {
      const int32_t z = -ex < d ? -ex : d;
      std::memset(o, '0', static_cast<std::size_t>(z));
      o += z;
    }
    // The rounding above left at most ex + d digits, so these never run past the d decimals
    // counted in len.
    if (dg.n > used) {
      std::memcpy(o, dg.d + used, static_cast<std::size_t>(dg.n - used));
      o += dg.n - used;
    }
    const std::ptrdiff_t filled = o - frac;
    if (filled < d) {
      std::memset(o, '0', static_cast<std::size_t>(d - filled));
      o += d - filled;
    }
  }
  append_padded(out, width, buf, static_cast<std::size_t>(o - buf));
}

std::string fixed_form(long double x, int32_t width, int32_t decimals) {
  std::string s;
  append_fixed(s, x, width, decimals);
  return s;
}

void append_count(std::string& out, int64_t value) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* o = end;
  // Negating in unsigned arithmetic keeps the smallest int64_t well defined, as its magnitude does
  // not fit the signed type.
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Digits come out lowest first, so the text grows backwards from the end of the buffer; the body
  // runs once even for 0.
  do {
    *--o = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--o = '-';
  out.append(o, static_cast<std::size_t>(end - o));
}

std::string count_text(int64_t value) {
  std::string s;
  append_count(s, value);
  return s;
}

}  // namespace gt::text
