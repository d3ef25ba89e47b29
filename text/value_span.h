// Many reals read with the real-number rule from number text held in memory, one span at a time:
// the values come out as the same number of read_real calls over a source holding just the
// span's bytes would give them, and the first fault comes back as a value (what it is and where
// it stands), never thrown. Also the count of the tokens in a span, by which a longer text is cut
// into spans that threads read at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extended/extended.h"

namespace gt::text {

// The buffer through which one span is read with the reading rules.
constexpr std::size_t kSpanSourceBytes = std::size_t{1} << 16;

// What stopped a reading of values before its count, if anything.
enum class ValueFault : uint8_t {
  kNone,
  kInvalidInput,  // a token that breaks the rule, or the end of the data before the count
  kReadFailure,   // the source's read failed (only where a reading pulls from a source)
};

// The outcome of reading one span: the values read, and the first fault with the offset of the
// byte where the failing read began (right after the last value read).
struct SpanRead {
  std::size_t values = 0;
  ValueFault fault = ValueFault::kNone;
  std::size_t at = 0;
};

// Reads `count` reals from the bytes [begin, end) into out[0..count), as count read_real calls
// over a source holding just these bytes, its physical end after them, would: white space then
// the end gives one 0, the end at once or byte 26 a fault. Stops at the first fault, with the
// values before it in place.
SpanRead read_value_span(const char* begin, const char* end, long double* out, std::size_t count);
// The same into values packed in their 10 bytes.
SpanRead read_value_span(const char* begin, const char* end, extended::Packed* out,
                         std::size_t count);
// The same into 12-byte records.
SpanRead read_value_span(const char* begin, const char* end, extended::Record* out,
                         std::size_t count);

// The number of tokens that the real-number rule finds in `len` bytes that begin at a token
// boundary and hold no byte 26: each run of bytes above 32 counts one token for every 255
// bytes or part of them.
std::size_t count_tokens(const char* p, std::size_t len);

}  // namespace gt::text
