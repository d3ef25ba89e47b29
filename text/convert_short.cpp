// The x87 conversion path: a significand below 2^64 and a power of ten up to 10^27 are both
// exact extended reals, so one multiplication or division rounds once, correctly.
#include "text/powers.h"
#include "text/read_decimal.h"

namespace gt::text::detail {

using powers::kExactPow10Max;
using powers::kPow10ld;

bool to_extended_short(const Decimal& d, long double& out) {
  if ((d.significand >> 64) != 0 || d.exponent < -kExactPow10Max || d.exponent > kExactPow10Max) {
    return false;
  }
  // Both operands are exact, so the single rounding of the product or quotient is the
  // correctly rounded result.
  long double s = static_cast<long double>(static_cast<uint64_t>(d.significand));
  long double v = d.exponent >= 0 ? s * kPow10ld[d.exponent] : s / kPow10ld[-d.exponent];
  out = d.negative ? -v : v;
  return true;
}

}  // namespace gt::text::detail
