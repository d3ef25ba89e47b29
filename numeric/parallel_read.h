// Reading many reals in a row with the real-number rule, shared between the work pool's threads:
// the reading of text/read_values.h on the pool, its progress told in rows, and its first fault
// thrown as the run-time error that read_real would throw there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extended/extended.h"
#include "numeric/text_sharing.h"
#include "platform/progress.h"
#include "text/source.h"

namespace gt::numeric {

// Reads `count` reals from `in` into out[0..count) as count calls of text::read_real would
// (text::read_values, with its rounds of sharing.block_bytes a thread). A fault throws what
// those calls would throw first: "Invalid input" for a malformed token or the end of the data,
// or what the failing read of the source threw. `rows` (may be null) hears of each completed
// row of `row_values` values, from the calling thread.
void read_values(text::Source& in, long double* out, std::size_t count, const TextSharing& sharing,
                 platform::RowProgress* rows = nullptr, std::size_t row_values = 1);
// The same into values packed in their 10 bytes, and into 12-byte records that tell their own
// form (extended::Record).
void read_values(text::Source& in, extended::Packed* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows = nullptr,
                 std::size_t row_values = 1);
void read_values(text::Source& in, extended::Record* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows = nullptr,
                 std::size_t row_values = 1);

}  // namespace gt::numeric
