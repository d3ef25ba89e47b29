// Reading many reals in a row with the real-number rule, shared between threads: the values
// come out exactly as the same number of read_real calls in order would give them, and a
// failure is the one those calls would meet first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extended/extended.h"
#include "numeric/kernels/value_records.h"
#include "numeric/text_sharing.h"
#include "platform/progress.h"
#include "text/source.h"

namespace gt::numeric {

// Reads `count` reals from `in` into out[0..count) as count calls of text::read_real would.
// The text is pulled through in.fill() (never mapped), round by round, at most
// sharing.block_bytes a thread ahead; each round is cut at white space into chunks that the
// threads read at once. Every fault counts where it stands in the text: the first malformed
// token, the end of the data (byte 26 or the physical end, with read_real's rule for one
// missing value) or a failing read of the source, whichever the values reach first; tokens
// after the count-th value are never looked at. `rows` (may be null) hears of each completed
// row of `row_values` values, from the calling thread. Afterwards `in` stands somewhere after
// the last value, no later than the end of the round that holds it.
void read_values(text::Source& in, long double* out, std::size_t count, const TextSharing& sharing,
                 platform::RowProgress* rows = nullptr, std::size_t row_values = 1);
// The same into values packed in their 10 bytes, and into 12-byte records that tell their own
// form (kernels/value_records.h).
void read_values(text::Source& in, extended::Packed* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows = nullptr,
                 std::size_t row_values = 1);
void read_values(text::Source& in, kernels::records::Record* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows = nullptr,
                 std::size_t row_values = 1);

// The number of tokens that the real-number rule finds in `len` bytes that begin at a token
// boundary and hold no byte 26: each run of bytes above 32 counts one token for every 255
// bytes or part of them.
std::size_t count_tokens(const char* p, std::size_t len);

}  // namespace gt::numeric
