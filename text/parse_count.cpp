// The count rule: an optional plus sign, a base prefix ($, x, 0x hexadecimal, % binary, &
// octal) and digits of that base, up to 4294967295.
#include "text/read_decimal.h"
#include "text/run_error.h"

namespace gt::text::detail {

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
