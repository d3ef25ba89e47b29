// The shared reading of many reals (read_values.h): rounds pulled from the source, cut at white
// space into chunks, counted and then read on the caller's threads, each chunk's first fault kept
// as a value and the first of them in the text taken.
#include "text/read_values.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "text/text.h"

namespace gt::text {
namespace {

constexpr std::size_t kTokenPiece = 255;  // the longest token; a longer run is split

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The pieces of one round: where each chunk begins, how many tokens it holds (then the first
// value it fills), and what its reading met.
struct Round {
  std::vector<std::size_t> begin;  // chunks + 1 boundaries
  std::vector<std::size_t> tokens;
  std::vector<SpanRead> read;
};

// fn(chunk) for every chunk, through the sharing's runner or, without one, in order here.
template <class Fn>
void run_chunks(const ValueSharing& sharing, uint32_t chunks, uint32_t threads, Fn&& fn) {
  if (sharing.run == nullptr) {
    for (uint32_t c = 0; c < chunks; ++c) fn(c);
    return;
  }
  auto call = [](void* context, uint32_t chunk) { (*static_cast<Fn*>(context))(chunk); };
  sharing.run(chunks, threads, call, const_cast<void*>(static_cast<const void*>(&fn)));
}

// A value read into its place: in a 16-byte slot, packed in its 10 bytes or in a record.
inline void put(long double& slot, long double x) { slot = x; }
inline void put(extended::Packed& slot, long double x) { slot = extended::pack(x); }
inline void put(extended::Record& slot, long double x) { extended::store_record(slot, x); }

ValuesFault fault_at(ValueFault fault, std::size_t value, uint64_t at) {
  ValuesFault f;
  f.fault = fault;
  f.value = value;
  f.at = at;
  return f;
}

template <class Slot>
ValuesFault read_values_into(Source& in, Slot* out, std::size_t count, const ValueSharing& sharing,
                             ValuesProgress progress) {
  if (count == 0) return {};
  const uint32_t threads = std::max<uint32_t>(sharing.threads, 1);
  const std::size_t block = std::max<std::size_t>(sharing.block_bytes, 1);
  const std::size_t capacity = block * threads + kCarriedTokenBytes;
  std::unique_ptr<char[]> buf(new char[capacity]);
  const std::size_t min_chunk = std::max<std::size_t>(sharing.min_chunk_bytes, 1);
  const uint32_t max_chunks = threads * std::max<uint32_t>(sharing.chunks_per_thread, 1);
  Round round;
  round.begin.reserve(max_chunks + 1);
  round.tokens.reserve(max_chunks);
  round.read.reserve(max_chunks);

  std::size_t len = 0;       // bytes in buf: the carried token first
  std::size_t done = 0;      // values filled
  uint64_t round_start = 0;  // the offset of buf[0] from where `in` stood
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
      const void* stop = std::memchr(p, kDataEnd, take);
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
    run_chunks(sharing, chunks, threads, [&](uint32_t c) {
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
    round.read.assign(chunks, SpanRead{});
    run_chunks(sharing, chunks, threads, [&](uint32_t c) {
      const std::size_t start = first_value[c];
      if (start >= need) return;
      const std::size_t end =
          c + 1 < chunks ? std::min(first_value[c + 1], need) : std::min(total, need);
      if (end == start) return;
      round.read[c] = read_value_span(text + round.begin[c], text + round.begin[c + 1],
                                      dest + start, end - start);
    });
    // The chunks lie in text order: the first that met a fault holds the first fault.
    for (uint32_t c = 0; c < chunks; ++c) {
      const SpanRead& r = round.read[c];
      if (r.fault != ValueFault::kNone) {
        return fault_at(r.fault, done + first_value[c] + r.values,
                        round_start + round.begin[c] + r.at);
      }
    }
    done += std::min(total, need);
    if (progress.read != nullptr) progress.read(progress.context, done);
    if (done == count) return {};
    if (upto > 0) blank_since_token = blank(buf[upto - 1]);

    if (read_error) {
      ValuesFault f = fault_at(ValueFault::kReadFailure, done, round_start + len);
      f.failure = read_error;
      return f;
    }
    if (last) {
      // read_real's rule at the end: byte 26 always fails; the physical end gives one 0 when
      // white space stands before it.
      if (data_end_byte || !blank_since_token) {
        return fault_at(ValueFault::kInvalidInput, done, round_start + len);
      }
      put(out[done++], 0.0L);
      if (progress.read != nullptr) progress.read(progress.context, done);
      if (done == count) return {};
      return fault_at(ValueFault::kInvalidInput, done, round_start + len);
    }
    std::memmove(buf.get(), buf.get() + upto, len - upto);
    len -= upto;
    round_start += upto;
  }
}

}  // namespace

ValuesFault read_values(Source& in, long double* out, std::size_t count,
                        const ValueSharing& sharing, ValuesProgress progress) {
  return read_values_into(in, out, count, sharing, progress);
}

ValuesFault read_values(Source& in, extended::Packed* out, std::size_t count,
                        const ValueSharing& sharing, ValuesProgress progress) {
  return read_values_into(in, out, count, sharing, progress);
}

ValuesFault read_values(Source& in, extended::Record* out, std::size_t count,
                        const ValueSharing& sharing, ValuesProgress progress) {
  return read_values_into(in, out, count, sharing, progress);
}

}  // namespace gt::text
