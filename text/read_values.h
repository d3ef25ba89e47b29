// Reading many reals in a row with the real-number rule, shared between threads that the caller
// supplies: the values come out exactly as the same number of read_real calls in order would
// give them, and the fault that those calls would meet first comes back as a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "extended/extended.h"
#include "text/source.h"
#include "text/value_span.h"

namespace gt::text {

// A partial token carried from one round to the next: shorter than a whole token.
constexpr std::size_t kCarriedTokenBytes = 256;

// How the reading is shared. `run` calls call(context, chunk) once for every chunk of
// 0..chunks-1 on up to `threads` threads and returns when all have finished, throwing on what a
// call throws (only an exhausted heap); without it the chunks run in order on the calling thread.
struct ValueSharing {
  void (*run)(uint32_t chunks, uint32_t threads, void (*call)(void*, uint32_t),
              void* context) = nullptr;
  uint32_t threads = 1;
  std::size_t block_bytes = 1;  // the text that one thread takes in one round
  uint32_t chunks_per_thread = 1;
  std::size_t min_chunk_bytes = 1;  // a round shorter than this is one chunk
};

// Hears, from the calling thread, how many values are in place so far: after each round and
// after the one 0 of the end.
struct ValuesProgress {
  void (*read)(void* context, std::size_t values) = nullptr;
  void* context = nullptr;
};

// The first fault of a reading: what it is, the value it stopped at, and the offset of the byte
// where that value's read began, counted from where the source stood; `failure` holds what the
// failing read of the source threw.
struct ValuesFault {
  ValueFault fault = ValueFault::kNone;
  std::size_t value = 0;
  uint64_t at = 0;
  std::exception_ptr failure;
};

// Reads `count` reals from `in` into out[0..count) as count calls of read_real would. The text
// is pulled through in.fill() (never mapped), round by round, at most sharing.block_bytes a
// thread ahead; each round is cut at white space into chunks that the threads read at once.
// Every fault counts where it stands in the text: the first malformed token, the end of the data
// (byte 26 or the physical end, with read_real's rule for one missing value) or a failing read
// of the source, whichever the values reach first; tokens after the count-th value are never
// looked at. The values before the fault are in place. Afterwards `in` stands somewhere after
// the last value, no later than the end of the round that holds it.
ValuesFault read_values(Source& in, long double* out, std::size_t count,
                        const ValueSharing& sharing, ValuesProgress progress = {});
// The same into values packed in their 10 bytes.
ValuesFault read_values(Source& in, extended::Packed* out, std::size_t count,
                        const ValueSharing& sharing, ValuesProgress progress = {});
// The same into 12-byte records.
ValuesFault read_values(Source& in, extended::Record* out, std::size_t count,
                        const ValueSharing& sharing, ValuesProgress progress = {});

}  // namespace gt::text
