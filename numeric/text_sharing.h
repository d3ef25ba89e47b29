// How the number texts of the data file and of the scratch file are shared between threads:
// the text goes in rounds of at most `block_bytes` a thread, each round cut into chunks that the
// work pool hands out. The buffers of a round are the whole memory that the sharing takes, and
// text_buffer_bytes() states it for the memory budget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/read_values.h"
#include "text/value_span.h"

namespace gt::numeric {

// The text that one thread takes in one round: what it reads ahead or formats before the round's
// values are handed on.
constexpr std::size_t kTextBlockBytes = std::size_t{2} << 20;

struct TextSharing {
  uint32_t threads = 1;
  std::size_t block_bytes = kTextBlockBytes;  // tests force tiny rounds with a few bytes
  uint32_t chunks_per_thread = 4;
  std::size_t min_chunk_bytes = 4096;  // a round shorter than this is one chunk
};

// The bytes that the text buffers of a round hold at most with `threads` threads (the caller
// included) and rounds of kTextBlockBytes a thread: the round's text, each thread's chunk
// buffer (text::kSpanSourceBytes), the carried token and the tables of the chunks.
constexpr uint64_t text_buffer_bytes(uint32_t threads) {
  const uint64_t t = threads == 0 ? 1 : threads;
  return t * (kTextBlockBytes + text::kSpanSourceBytes + 4 * 64) + text::kCarriedTokenBytes;
}

}  // namespace gt::numeric
