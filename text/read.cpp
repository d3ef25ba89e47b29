// The reading rules over a buffered byte source: number tokens, text fields, characters and
// line ends. Byte 26 ends the data wherever it stands and is never taken.
#include <cstring>

#include "extended/extended.h"
#include "text/read_decimal.h"
#include "text/text.h"

namespace gt::text {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;

// Where the skipping of white space before a token stopped.
enum class Gap {
  kToken,           // at the first byte of a token
  kEndAfterBlanks,  // at the physical end, after at least one skipped byte
  kEndAtOnce,       // at the physical end, nothing skipped
  kDataEndByte,     // at a byte 26
};

// Skips every byte <= 32 except byte 26.
[[gnu::always_inline]] inline Gap skip_blanks(Source& in) {
  bool skipped = false;
  for (;;) {
    const char* start = in.pos();
    const char* limit = in.limit();
    const char* p = start;
    while (p != limit && static_cast<unsigned char>(*p) <= 32 && *p != kDataEnd) ++p;
    if (p != start) {
      skipped = true;
      in.skip(static_cast<std::size_t>(p - start));
    }
    if (p != limit) return *p == kDataEnd ? Gap::kDataEndByte : Gap::kToken;
    if (!in.fill()) return skipped ? Gap::kEndAfterBlanks : Gap::kEndAtOnce;
  }
}

struct Token {
  const char* begin;
  const char* end;
};

// Takes the token that starts at the current position: bytes above 32, at most 255 of them.
// A token wholly inside the buffer is returned in place; one that reaches the end of the
// buffer is gathered in `scratch` across refills. The source stands right after the token.
Token take_token(Source& in, char* scratch) {
  const char* start = in.pos();
  std::size_t avail = static_cast<std::size_t>(in.limit() - start);
  std::size_t max = avail < detail::kMaxToken ? avail : detail::kMaxToken;
  std::size_t n = 0;
  while (n != max && static_cast<unsigned char>(start[n]) > 32) ++n;
  if (n != avail || n == detail::kMaxToken) {
    in.skip(n);
    return {start, start + n};
  }
  std::memcpy(scratch, start, n);
  in.skip(n);
  while (n != detail::kMaxToken && in.fill()) {
    const char* p = in.pos();
    std::size_t here = static_cast<std::size_t>(in.limit() - p);
    std::size_t room = detail::kMaxToken - n;
    std::size_t m = here < room ? here : room;
    std::size_t k = 0;
    while (k != m && static_cast<unsigned char>(p[k]) > 32) ++k;
    std::memcpy(scratch + n, p, k);
    n += k;
    in.skip(k);
    if (k != here) break;  // ended by a blank or by the length limit
  }
  return {scratch, scratch + n};
}

// The real-number rule: the value, or `faulted` set where the token breaks the rule or the data
// end before it.
[[gnu::always_inline]] inline long double real_or_fault(Source& in, bool& faulted) {
  switch (skip_blanks(in)) {
    case Gap::kToken:
      break;
    case Gap::kEndAfterBlanks:
      return 0.0L;
    case Gap::kEndAtOnce:
    case Gap::kDataEndByte:
      faulted = true;
      return 0.0L;
  }
  const char* start = in.pos();
  if (in.limit() - start >= detail::kQuickReadable) {
    const char* end;
    long double v;
    if (detail::quick_whole(start, end, v)) {
      in.skip(static_cast<std::size_t>(end - start));
      return v;
    }
    v = detail::quick_real(start, end);
    if (end != nullptr) {
      in.skip(static_cast<std::size_t>(end - start));
      return v;
    }
  }
  char scratch[detail::kMaxToken];
  Token t = take_token(in, scratch);
  long double v = 0.0L;
  if (!detail::parse_real_or_fault(t.begin, t.end, v)) faulted = true;
  return v;
}

// A value read into its place: in a 16-byte slot, packed in its 10 bytes or in a record.
inline void put(long double& slot, long double x) { slot = x; }
inline void put(extended::Packed& slot, long double x) { slot = extended::pack(x); }
inline void put(extended::Record& slot, long double x) { extended::store_record(slot, x); }

template <class Slot>
std::size_t reals_until_fault(Source& in, Slot* out, std::size_t count) {
  bool faulted = false;
  for (std::size_t i = 0; i < count; ++i) {
    const long double x = real_or_fault(in, faulted);
    if (faulted) return i;
    put(out[i], x);
  }
  return count;
}

}  // namespace

std::size_t read_reals(Source& in, long double* out, std::size_t count) {
  return reals_until_fault(in, out, count);
}

std::size_t read_reals(Source& in, extended::Packed* out, std::size_t count) {
  return reals_until_fault(in, out, count);
}

std::size_t read_reals(Source& in, extended::Record* out, std::size_t count) {
  return reals_until_fault(in, out, count);
}

long double read_real(Source& in) {
  bool faulted = false;
  const long double value = real_or_fault(in, faulted);
  if (faulted) throw invalid_input();
  return value;
}

uint32_t read_count(Source& in) {
  if (skip_blanks(in) != Gap::kToken) return 0;
  char scratch[detail::kMaxToken];
  Token t = take_token(in, scratch);
  return detail::parse_count(t.begin, t.end);
}

std::string read_field(Source& in, std::size_t max_len) {
  std::string field;
  while (field.size() < max_len) {
    int c = in.peek();
    if (c == Source::kEnd || c == kDataEnd || c == kCr || c == kLf) break;
    field.push_back(static_cast<char>(c));
    in.advance();
  }
  return field;
}

char read_char(Source& in) {
  int c = in.peek();
  if (c == Source::kEnd || c == kDataEnd) return static_cast<char>(kDataEnd);
  in.advance();
  return static_cast<char>(c);
}

void read_line_end(Source& in) {
  for (;;) {
    int c = in.peek();
    if (c == Source::kEnd || c == kDataEnd) return;
    in.advance();
    if (c == kLf) return;
    if (c == kCr) {
      if (in.peek() == kLf) in.advance();
      return;
    }
  }
}

bool at_data_end(Source& in) {
  int c = in.peek();
  return c == Source::kEnd || c == kDataEnd;
}

}  // namespace gt::text
