// The reading rules over any bytes. The same sequence of reads runs over two sources of the
// same bytes, one handing them over in small chunks and one all at once: the results, the
// failures and the position reached must agree, and the only failure allowed is
// "EInOutError: Invalid input". Each blank-separated token also goes through the fast real
// conversions, which must give the bits of the exact one wherever they decide.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extended/extended.h"
#include "text/read_decimal.h"
#include "text/run_error.h"
#include "text/source.h"
#include "text/text.h"

namespace {

using gt::text::MemorySource;
using gt::text::Source;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_read: %s\n", what);
  std::abort();
}

// One outcome of a read, in a form two runs can compare.
struct Outcome {
  int op = 0;
  bool failed = false;
  unsigned char bits[gt::extended::kBytes] = {};
  uint32_t count = 0;
  std::string field;
  char ch = 0;
  bool at_end = false;

  bool operator==(const Outcome& o) const {
    return op == o.op && failed == o.failed && std::memcmp(bits, o.bits, sizeof bits) == 0 &&
           count == o.count && field == o.field && ch == o.ch && at_end == o.at_end;
  }
};

// Tiny generator that picks the reads from a seed of the input.
struct Picker {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  }
};

std::vector<Outcome> run_reads(const std::string& bytes, std::size_t chunk, uint32_t seed) {
  MemorySource in(bytes, chunk);
  Picker pick{seed};
  std::vector<Outcome> outcomes;
  // Every read but a text field or a count at a byte 26 moves on; the bound stops the rare
  // sequence that keeps reading fields before a line end.
  const std::size_t max_reads = 4 * bytes.size() + 64;
  while (outcomes.size() < max_reads) {
    Outcome o;
    o.op = static_cast<int>(pick.next() % 6);
    try {
      switch (o.op) {
        case 0:
        case 1: {
          long double v = gt::text::read_real(in);
          std::memcpy(o.bits, &v, sizeof o.bits);
          break;
        }
        case 2:
          o.count = gt::text::read_count(in);
          break;
        case 3:
          o.field = gt::text::read_field(in, pick.next() % 300);
          break;
        case 4:
          o.ch = gt::text::read_char(in);
          break;
        case 5:
          gt::text::read_line_end(in);
          break;
      }
    } catch (const gt::text::RunError& e) {
      if (e.class_name() != "EInOutError" || e.message() != "Invalid input") fail(e.what());
      o.failed = true;
    }
    if (o.op == 3 && o.field.size() > 300) fail("text field longer than asked");
    o.at_end = gt::text::at_data_end(in);
    outcomes.push_back(o);
    if (o.at_end) break;
  }
  return outcomes;
}

// The fast conversion paths against the exact one for one token.
void check_paths(const char* begin, const char* end) {
  gt::text::detail::Decimal d;
  const bool valid = gt::text::detail::scan_real(begin, end, d);
  long double exact = 0.0L;
  if (valid) {
    exact = gt::text::detail::parse_real(begin, end);
  }
  if (valid && d.kind == gt::text::detail::Decimal::Kind::kFinite) {
    exact = gt::text::detail::to_extended_exact(d);
    long double v = 0.0L;
    if (gt::text::detail::to_extended_short(d, v) && !gt::extended::same_bits(v, exact)) {
      fail("x87 conversion path differs from the exact one");
    }
    if (gt::text::detail::to_extended_wide(d, v) && !gt::extended::same_bits(v, exact)) {
      fail("128-bit conversion path differs from the exact one");
    }
    v = gt::text::detail::to_extended(d);
    if (!gt::extended::same_bits(v, exact))
      fail("chosen conversion path differs from the exact one");
    v = gt::text::detail::parse_real(begin, end);
    if (!gt::extended::same_bits(v, exact)) fail("parse_real differs from the exact path");
  }
  // The quick scanner reads straight from a buffer with blanks after the token.
  char padded[gt::text::detail::kMaxToken + gt::text::detail::kQuickReadable + 1];
  const std::size_t len = static_cast<std::size_t>(end - begin);
  std::memcpy(padded, begin, len);
  std::memset(padded + len, ' ', sizeof padded - len);
  const char* stop = nullptr;
  long double q = gt::text::detail::quick_real(padded, stop);
  if (stop == nullptr) return;
  if (!valid) fail("quick scanner accepts a token that the real-number rule rejects");
  if (stop != padded + len) fail("quick scanner stopped elsewhere than the token's end");
  const bool both_nan = q != q && exact != exact;
  if (!both_nan && !gt::extended::same_bits(q, exact))
    fail("quick scanner differs from the exact path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: the chunk size of the small-chunk source; second byte: the seed of the reads.
  const std::size_t chunk = data[0] == 255 ? 4096 : 1 + data[0] % 64;
  const uint32_t seed = data[1];
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<Outcome> small = run_reads(bytes, chunk, seed);
  const std::vector<Outcome> whole = run_reads(bytes, 1 << 16, seed);
  if (small.size() != whole.size()) fail("chunked and whole reads stopped at different points");
  for (std::size_t i = 0; i < small.size(); ++i) {
    if (!(small[i] == whole[i])) {
      std::fprintf(stderr, "read %zu (op %d) differs between chunk %zu and the whole buffer\n", i,
                   small[i].op, chunk);
      std::abort();
    }
  }

  // Blank-separated tokens of at most 255 bytes through every conversion path.
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p != end) {
    while (p != end && static_cast<unsigned char>(*p) <= 32) ++p;
    const char* t = p;
    while (p != end && static_cast<unsigned char>(*p) > 32 && p - t < gt::text::detail::kMaxToken) {
      ++p;
    }
    if (p != t) check_paths(t, p);
  }
  return 0;
}
