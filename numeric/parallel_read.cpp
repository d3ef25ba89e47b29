// The shared reading of many reals: rounds pulled from the source, cut at white space into
// chunks, counted and then read on the work pool.
#include "numeric/parallel_read.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "extended/extended.h"
#include "numeric/kernels/work_pool.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::numeric {
namespace {

constexpr std::size_t kTokenPiece = 255;  // the longest token; a longer run is split

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The chunk's bytes as a source for read_real, handed over in buffer-sized pieces.
class ChunkSource final : public text::Source {
 public:
  ChunkSource(const char* begin, const char* end)
      : Source(std::min<std::size_t>(
            kChunkSourceBytes, std::max<std::size_t>(static_cast<std::size_t>(end - begin), 1))),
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

// The pieces of one round: where each chunk begins, how many tokens it holds, and the first
// value it fills.
struct Round {
  std::vector<std::size_t> begin;  // chunks + 1 boundaries
  std::vector<std::size_t> tokens;
};

}  // namespace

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

namespace {

// A value read into its place, in a 16-byte slot, packed in its 10 bytes or in a record.
inline void put(long double& slot, long double x) { slot = x; }
inline void put(extended::Packed& slot, long double x) { slot = extended::pack(x); }
inline void put(kernels::records::Record& slot, long double x) { kernels::records::put(&slot, x); }

template <class Slot>
void read_values_into(text::Source& in, Slot* out, std::size_t count, const TextSharing& sharing,
                      platform::RowProgress* rows, std::size_t row_values) {
  if (count == 0) return;
  const uint32_t threads = std::max<uint32_t>(sharing.threads, 1);
  const std::size_t block = std::max<std::size_t>(sharing.block_bytes, 1);
  const std::size_t capacity = block * threads + kCarriedTokenBytes;
  std::unique_ptr<char[]> buf(new char[capacity]);
  const std::size_t min_chunk = std::max<std::size_t>(sharing.min_chunk_bytes, 1);
  const uint32_t max_chunks = threads * std::max<uint32_t>(sharing.chunks_per_thread, 1);
  Round round;
  round.begin.reserve(max_chunks + 1);
  round.tokens.reserve(max_chunks);

  std::size_t len = 0;       // bytes in buf: the carried token first
  std::size_t done = 0;      // values filled
  std::size_t reported = 0;  // rows handed to `rows`
  bool more = true;          // the source may hold more
  bool first = true;         // the first round takes only what the source holds already
  bool data_end_byte = false;
  bool blank_since_token = false;  // white space stands after the last token taken
  std::exception_ptr read_error;

  for (;;) {
    // Pull the round's bytes, stopping at the first byte 26 and at a failing read.
    while (more && len < capacity) {
      if (in.pos() == in.limit()) {
        if (first) break;
        try {
          if (!in.fill()) {
            more = false;
            break;
          }
        } catch (...) {
          read_error = std::current_exception();
          more = false;
          break;
        }
      }
      const std::size_t take =
          std::min(static_cast<std::size_t>(in.limit() - in.pos()), capacity - len);
      const char* p = in.pos();
      const void* stop = std::memchr(p, text::kDataEnd, take);
      const std::size_t here =
          stop ? static_cast<std::size_t>(static_cast<const char*>(stop) - p) : take;
      std::memcpy(buf.get() + len, p, here);
      len += here;
      in.skip(here);
      if (stop != nullptr) {
        data_end_byte = true;
        more = false;
      }
    }
    const bool last = !more && !read_error;
    first = false;

    // The whole tokens of the round: all of them at the end of the data; otherwise those before
    // the last white space, and whole 255-byte pieces of the run after it.
    std::size_t upto = len;
    if (!last) {
      std::size_t tail = len;
      while (tail > 0 && !blank(buf[tail - 1])) --tail;
      upto = tail + (len - tail) / kTokenPiece * kTokenPiece;
    }

    // Cut at white space, count, then read what the values still need.
    const std::size_t need = count - done;
    const uint32_t chunks = static_cast<uint32_t>(
        std::min<std::size_t>(max_chunks, std::max<std::size_t>(upto / min_chunk, 1)));
    round.begin.assign(chunks + 1, upto);
    round.begin[0] = 0;
    for (uint32_t c = 1; c < chunks; ++c) {
      std::size_t b = std::max(round.begin[c - 1], upto * c / chunks);
      while (b < upto && !blank(buf[b])) ++b;
      round.begin[c] = b;
    }
    round.tokens.assign(chunks, 0);
    const char* text = buf.get();
    kernels::run_chunks(chunks, threads, [&](uint32_t c) {
      round.tokens[c] = count_tokens(text + round.begin[c], round.begin[c + 1] - round.begin[c]);
    });
    std::vector<std::size_t>& first_value = round.tokens;  // turned into starts in place
    std::size_t total = 0;
    for (uint32_t c = 0; c < chunks; ++c) {
      const std::size_t t = first_value[c];
      first_value[c] = total;
      total += t;
    }
    Slot* const dest = out + done;
    kernels::run_chunks(chunks, threads, [&](uint32_t c) {
      const std::size_t start = first_value[c];
      if (start >= need) return;
      const std::size_t end =
          c + 1 < chunks ? std::min(first_value[c + 1], need) : std::min(total, need);
      if (end == start) return;
      ChunkSource src(text + round.begin[c], text + round.begin[c + 1]);
      for (std::size_t v = start; v < end; ++v) put(dest[v], text::read_real(src));
    });
    done += std::min(total, need);
    if (rows != nullptr) {
      for (; (reported + 1) * row_values <= done; ++reported) rows->row_done();
    }
    if (done == count) return;
    if (upto > 0) blank_since_token = blank(buf[upto - 1]);

    if (read_error) std::rethrow_exception(read_error);
    if (last) {
      // read_real's rule at the end: byte 26 always fails; the physical end gives one 0 when
      // white space stands before it.
      if (data_end_byte || !blank_since_token) throw text::invalid_input();
      put(out[done++], 0.0L);
      if (rows != nullptr) {
        for (; (reported + 1) * row_values <= done; ++reported) rows->row_done();
      }
      if (done == count) return;
      throw text::invalid_input();
    }
    std::memmove(buf.get(), buf.get() + upto, len - upto);
    len -= upto;
  }
}

}  // namespace

void read_values(text::Source& in, long double* out, std::size_t count, const TextSharing& sharing,
                 platform::RowProgress* rows, std::size_t row_values) {
  read_values_into(in, out, count, sharing, rows, row_values);
}

void read_values(text::Source& in, extended::Packed* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows, std::size_t row_values) {
  read_values_into(in, out, count, sharing, rows, row_values);
}

void read_values(text::Source& in, kernels::records::Record* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows, std::size_t row_values) {
  read_values_into(in, out, count, sharing, rows, row_values);
}

}  // namespace gt::numeric
