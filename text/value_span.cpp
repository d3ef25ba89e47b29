// The reading of values from a span of number text in memory (value_span.h): each value by the
// real-number rule with its fault as a value, through a source over the span's bytes; and the
// token count, 64 bytes at a time.
#include "text/value_span.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "text/source.h"
#include "text/text.h"

namespace gt::text {
namespace {

constexpr std::size_t kTokenPiece = 255;  // the longest token; a longer run is split

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The span's bytes as a source for the reading rules, handed over in buffer-sized pieces.
class SpanSource final : public Source {
 public:
  SpanSource(const char* begin, const char* end)
      : Source(std::min<std::size_t>(
            kSpanSourceBytes, std::max<std::size_t>(static_cast<std::size_t>(end - begin), 1))),
        next_(begin),
        end_(end) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, static_cast<std::size_t>(end_ - next_));
    std::memcpy(buffer, next_, n);
    next_ += n;
    return n;
  }

 private:
  const char* next_;
  const char* end_;
};

// The tokens that start in bytes i to len of p, byte by byte, when the token bytes just before
// byte i make a run of `run` (a run counts one token a kTokenPiece bytes).
std::size_t count_tokens_from(const char* p, std::size_t i, std::size_t len, std::size_t run) {
  std::size_t count = 0;
  for (; i < len; ++i) {
    if (blank(p[i])) {
      run = 0;
    } else {
      if (run % kTokenPiece == 0) ++count;
      ++run;
    }
  }
  return count;
}

// Bit i set when byte i of the 64 from p is above 32.
inline uint64_t token_bytes(const char* p) {
  const __m128i bias = _mm_set1_epi8(32);
  const __m128i zero = _mm_setzero_si128();
  uint64_t blanks = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i le = _mm_cmpeq_epi8(_mm_subs_epu8(v, bias), zero);
    blanks |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(le))) << (16 * k);
  }
  return ~blanks;
}

// The offset right after the first `tokens` tokens of the `len` bytes at p (0 for none).
std::size_t after_tokens(const char* p, std::size_t len, std::size_t tokens) {
  if (tokens == 0) return 0;
  std::size_t seen = 0;
  std::size_t run = 0;
  for (std::size_t i = 0; i < len; ++i) {
    if (blank(p[i])) {
      if (run != 0 && seen == tokens) return i;
      run = 0;
    } else {
      if (run % kTokenPiece == 0) {
        if (seen == tokens) return i;
        ++seen;
      }
      ++run;
    }
  }
  return len;
}

template <class Slot>
SpanRead read_span(const char* begin, const char* end, Slot* out, std::size_t count) {
  SpanRead read;
  if (count == 0) return read;
  SpanSource src(begin, end);
  read.values = read_reals(src, out, count);
  if (read.values < count) {
    // The failing read began right after the values read: found again only now, so that the
    // reading itself keeps no count of bytes.
    read.fault = ValueFault::kInvalidInput;
    read.at = after_tokens(begin, static_cast<std::size_t>(end - begin), read.values);
  } else {
    read.at = static_cast<std::size_t>(src.bytes_delivered()) -
              static_cast<std::size_t>(src.limit() - src.pos());
  }
  return read;
}

}  // namespace

SpanRead read_value_span(const char* begin, const char* end, long double* out, std::size_t count) {
  return read_span(begin, end, out, count);
}

SpanRead read_value_span(const char* begin, const char* end, extended::Packed* out,
                         std::size_t count) {
  return read_span(begin, end, out, count);
}

SpanRead read_value_span(const char* begin, const char* end, extended::Record* out,
                         std::size_t count) {
  return read_span(begin, end, out, count);
}

std::size_t count_tokens(const char* p, std::size_t len) {
  // Run starts, 64 bytes at a time; a run long enough to fill two whole windows in a row may
  // pass 255 bytes, and then the chunk is counted byte by byte.
  std::size_t count = 0;
  uint64_t carry = 0;  // 1 when the byte before the window is a token byte
  int full = 0;
  std::size_t i = 0;
  for (; i + 64 <= len; i += 64) {
    const uint64_t m = token_bytes(p + i);
    count += static_cast<std::size_t>(__builtin_popcountll(m & ~((m << 1) | carry)));
    carry = m >> 63;
    if (m == ~uint64_t{0}) {
      if (++full == 2) return count_tokens_from(p, 0, len, 0);
    } else {
      full = 0;
    }
  }
  // The rest, byte by byte; a run that reaches it began at most 127 bytes before.
  std::size_t run = 0;
  if (carry != 0) {
    while (run < i && !blank(p[i - 1 - run])) ++run;
  }
  return count + count_tokens_from(p, i, len, run);
}

}  // namespace gt::text
