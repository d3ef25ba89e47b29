// The writing forms over any 80-bit pattern, width and number of decimals.
// Input: 10 bytes of the pattern (little-endian, as in memory), then two bytes of width and two
// of decimals (each taken modulo 320). For a canonical pattern the default form reads back to
// the same bits and the fixed form has its exact shape; other patterns must only not crash,
// and those with a non-zero exponent and a clear integer bit show as "Nan".
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "extended/extended.h"
#include "text/digits.h"
#include "text/run_error.h"
#include "text/source.h"
#include "text/text.h"

namespace {

constexpr int32_t kMaxDecimals = 216;
constexpr std::size_t kMaxText = 255;

[[noreturn]] void fail(const char* what, const std::string& text, int32_t w, int32_t d) {
  std::fprintf(stderr, "fuzz_write: %s (w = %d, d = %d): [%s]\n", what, w, d, text.c_str());
  std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Right-aligned special text in `width` columns.
bool is_special(const std::string& s, const char* word, int32_t width) {
  const std::size_t len = std::strlen(word);
  const std::size_t total = static_cast<std::size_t>(width) > len ? width : len;
  return s.size() == total && s.compare(total - len, len, word) == 0 &&
         s.find_first_not_of(' ') == total - len;
}

// The exponential form with width w: blanks, sign or blank, p digits with the point after the
// first, "E", exponent sign and four digits.
void check_exponential(const std::string& s, bool negative, int32_t w, int32_t d) {
  int32_t p = w - 8;
  if (p < 2) p = 2;
  if (p > 21) p = 21;
  const std::size_t len = static_cast<std::size_t>(p) + 8;
  const std::size_t total = static_cast<std::size_t>(w) > len ? static_cast<std::size_t>(w) : len;
  if (s.size() != total) fail("exponential form of wrong length", s, w, d);
  const std::string t = s.substr(total - len);
  if (s.find_first_not_of(' ') < total - len) fail("exponential form badly padded", s, w, d);
  if (t[0] != (negative ? '-' : ' ') || !is_digit(t[1]) || t[2] != '.') {
    fail("exponential form badly begun", s, w, d);
  }
  for (int32_t i = 0; i < p - 1; ++i) {
    if (!is_digit(t[3 + i])) fail("exponential form with a non-digit", s, w, d);
  }
  const std::size_t e = 2 + static_cast<std::size_t>(p);
  if (t[e] != 'E' || (t[e + 1] != '+' && t[e + 1] != '-'))
    fail("exponential form badly ended", s, w, d);
  for (std::size_t i = e + 2; i < t.size(); ++i) {
    if (!is_digit(t[i])) fail("exponent with a non-digit", s, w, d);
  }
}

// The value of a written text, read back by the real-number rule.
long double value_of(const std::string& s, int32_t w, int32_t d) {
  gt::text::MemorySource in(s);
  try {
    return gt::text::read_real(in);
  } catch (const gt::text::RunError&) {
    fail("written text does not read back", s, w, d);
  }
}

// The text stands for x to within half a unit of its last place, plus the rounding of the
// 21-digit string, the second rounding of the display and the rounding of the read-back.
void check_close(const std::string& s, long double x, long double unit, int32_t w, int32_t d) {
  const long double v = value_of(s, w, d);
  const long double err = std::fabs(v - x);
  const long double bound =
      0.5L * unit * 1.0000001L + (std::fabs(x) + std::fabs(v)) * 1e-19L + LDBL_TRUE_MIN;
  if (!(err <= bound)) fail("written text stands for another value", s, w, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::size_t kPattern = gt::extended::kBytes;
  if (size < kPattern) return 0;
  long double x = 0.0L;
  std::memcpy(&x, data, kPattern);
  const gt::extended::Fields parts = gt::extended::fields_of(x);
  const uint16_t se = parts.sign_exponent;
  const uint64_t significand = parts.significand;
  const bool negative = (se & 0x8000) != 0;
  const uint16_t exponent = se & 0x7FFF;
  const bool integer_bit = (significand >> 63) != 0;
  const bool canonical = exponent == 0 ? !integer_bit : integer_bit;
  const int32_t w = size >= kPattern + 2 ? (data[kPattern] | data[kPattern + 1] << 8) % 320 : 0;
  const int32_t d = size >= kPattern + 4 ? (data[kPattern + 2] | data[kPattern + 3] << 8) % 320 : 0;

  const std::string def = gt::text::default_form(x);
  const std::string fixed = gt::text::fixed_form(x, w, d);
  const std::string expo = gt::text::exponential_form(x, w);

  if (!canonical) {
    // An unnormal, pseudo-infinity or pseudo-NaN shows as "Nan"; a pseudo-denormal has a value.
    if (exponent != 0) {
      if (!is_special(def, "Nan", 29)) fail("non-canonical pattern not shown as Nan", def, 29, 0);
      if (!is_special(fixed, "Nan", w)) fail("non-canonical pattern not shown as Nan", fixed, w, d);
    }
    return 0;
  }

  const bool is_nan = exponent == 0x7FFF && (significand << 1) != 0;
  const bool is_inf = exponent == 0x7FFF && (significand << 1) == 0;
  if (is_nan || is_inf) {
    const char* word = is_nan ? "Nan" : (negative ? "-Inf" : "+Inf");
    if (!is_special(def, word, 29)) fail("special value badly shown", def, 29, 0);
    if (!is_special(fixed, word, w)) fail("special value badly shown", fixed, w, d);
  } else {
    if (def.size() != 29) fail("default form not 29 characters", def, 29, 0);
    check_exponential(def, negative, 29, 0);
    check_exponential(expo, negative, w, d);
  }

  // The default form reads back to the same value.
  gt::text::MemorySource in(def);
  long double back = 0.0L;
  try {
    back = gt::text::read_real(in);
  } catch (const gt::text::RunError&) {
    fail("default form does not read back", def, 29, 0);
  }
  if (is_nan) {
    if (back == back) fail("Nan reads back as a number", def, 29, 0);
  } else if (!gt::extended::same_bits(back, x)) {
    fail("default form reads back to other bits", def, 29, 0);
  }
  if (is_nan || is_inf) return 0;

  // Both routes to the leading digits agree wherever the quick one decides.
  const bool zero = exponent == 0 && significand == 0;
  if (!zero) {
    const int32_t p2 = gt::text::writing::power2_of(parts);
    gt::text::writing::Leading22 quick{}, exact{};
    gt::text::writing::leading22_exact(parts.significand, p2, exact);
    if (gt::text::writing::leading22_fast(parts.significand, p2, quick) &&
        (quick.q != exact.q || quick.sticky != exact.sticky || quick.exp10 != exact.exp10)) {
      fail("quick leading digits differ from the exact ones", def, 29, 0);
    }
  }

  // The fixed form. E is the decimal exponent of the 21-digit string (|x| = 0.D * 10^E), read
  // from the default form; display rounding may carry it up by one.
  const int32_t dd = d > kMaxDecimals ? kMaxDecimals : d;
  int32_t e10 = 1;
  if (!zero) e10 = std::atoi(def.c_str() + 24) * (def[23] == '-' ? -1 : 1) + 1;
  const std::size_t int_len = e10 > 1 ? static_cast<std::size_t>(e10) : 1;
  const std::size_t base_len = (negative ? 1 : 0) + int_len + (dd > 0 ? 1 + dd : 0);
  const bool may_carry = e10 >= 1;  // only then can the integer part gain a digit

  if (fixed.find('E') != std::string::npos) {
    // Allowed only where the fixed text would pass 255 characters.
    if (base_len + (may_carry ? 1 : 0) <= kMaxText) {
      fail("exponential form where the fixed text fits", fixed, w, d);
    }
    check_exponential(fixed, negative, w, d);
    int32_t p = w - 8 < 2 ? 2 : (w - 8 > 21 ? 21 : w - 8);
    check_close(fixed, x, std::fabs(x) * 10.0L * std::pow(10.0L, static_cast<long double>(1 - p)),
                w, d);
    return 0;
  }
  if (base_len > kMaxText) fail("fixed text longer than 255 characters", fixed, w, d);

  const std::size_t start = fixed.find_first_not_of(' ');
  if (start == std::string::npos) fail("fixed form all blanks", fixed, w, d);
  const std::string t = fixed.substr(start);
  if (fixed.size() !=
      (static_cast<std::size_t>(w) > t.size() ? static_cast<std::size_t>(w) : t.size())) {
    fail("fixed form of wrong length", fixed, w, d);
  }
  std::size_t i = 0;
  if (negative) {
    if (t[0] != '-') fail("negative value without its minus sign", fixed, w, d);
    i = 1;
  }
  const std::size_t int_begin = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  const std::size_t got_int = i - int_begin;
  if (got_int == 0) fail("fixed form without an integer part", fixed, w, d);
  if (got_int > 1 && t[int_begin] == '0') fail("integer part with a leading zero", fixed, w, d);
  if (got_int != int_len && !(may_carry && got_int == int_len + 1)) {
    fail("integer part of unexpected length", fixed, w, d);
  }
  if (dd == 0) {
    if (i != t.size()) fail("characters after the integer part with no decimals", fixed, w, d);
  } else {
    if (i >= t.size() || t[i] != '.') fail("no point before the decimals", fixed, w, d);
    ++i;
    if (t.size() - i != static_cast<std::size_t>(dd)) fail("wrong number of decimals", fixed, w, d);
    for (; i < t.size(); ++i) {
      if (!is_digit(t[i])) fail("decimal with a non-digit", fixed, w, d);
    }
  }
  if (t.size() > kMaxText) fail("fixed text longer than 255 characters", fixed, w, d);
  check_close(t, x, std::pow(10.0L, static_cast<long double>(-dd)), w, d);
  return 0;
}
