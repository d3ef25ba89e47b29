// Real tokens to values by the quickest path that decides: whole numbers by the integer load,
// then the 128-bit path, then the x87 path, then the exact one. All give the same bits. The x87
// steps rely on the x87 control word that the program runs with (extended/extended.h), which
// the entries assert in debug builds.
#include <cassert>

#include "extended/extended.h"
#include "text/convert_wide.h"
#include "text/read_decimal.h"
#include "text/run_error.h"
#include "text/scan_real.h"

namespace gt::text::detail {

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
  assert(extended::arithmetic_is_set());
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

bool parse_real_or_fault(const char* begin, const char* end, long double& value) {
  assert(extended::arithmetic_is_set());
  Decimal d;
  if (!scan_real(begin, end, d)) return false;
  value = to_extended(d);
  return true;
}

long double parse_real(const char* begin, const char* end) {
  long double value;
  if (!parse_real_or_fault(begin, end, value)) throw invalid_input();
  return value;
}

}  // namespace gt::text::detail
