// The exact conversion path for every decimal: the canonical text "digitsE<exponent>" through
// the C library's correctly rounded strtold; zeros, infinities and NaN made from their fields.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "extended/extended.h"
#include "text/read_decimal.h"

namespace gt::text::detail {

long double to_extended_exact(const Decimal& d) {
  switch (d.kind) {
    case Decimal::Kind::kZero:
      return extended::signed_zero(d.negative);
    case Decimal::Kind::kInfinity:
      return extended::signed_infinity(d.negative);
    case Decimal::Kind::kNan:
      return extended::from_fields(extended::sign_exponent(true, extended::kExponentMask),
                                   0xC000000000000000ull);
    case Decimal::Kind::kFinite:
      break;
  }
  // The canonical text "digitsE<exponent>" has no decimal point, so no locale can change it.
  char digits[40];
  int n = 0;
  unsigned __int128 s = d.significand;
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

}  // namespace gt::text::detail
