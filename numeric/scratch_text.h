// The text of the determinant gate's scratch file: n and a line end, then the n x n staging copy
// row by row, each value in the default form followed by one blank, with no line end after the
// last. What is read back must be exactly what was written, or the run ends.
#pragma once

#include <cstdint>

#include "numeric/kernels/value_records.h"
#include "numeric/text_sharing.h"
#include "platform/output_file.h"
#include "platform/progress.h"
#include "runstate/matrix.h"
#include "text/source.h"

namespace gt::numeric {

// Writes the text of the n x n coefficients of `loaded` straight into the file's buffer, in
// buffer-sized pieces as it grows. The values are formatted in rounds, each cut into chunks that
// `sharing`'s threads format at once, and go to the file in order, one by one: the same bytes and
// the same writes as from one thread. Writing is the first half of the round trip that `progress`
// (if any) hears of.
void write_scratch_text(platform::OutputFile& out, const runstate::PackedMatrix& loaded, uint32_t n,
                        platform::Progress* progress = nullptr, const TextSharing& sharing = {});

// Reads the text back with the reading rules into T[0..n * n), row-major. A count other than
// n, or a text of other than `written` bytes, is a read-back that went wrong: it throws
// "Read past end of file" and never hands on a matrix. Reading is the second half of the round
// trip that `progress` (if any) hears of. The values are read shared as read_values() reads.
void read_scratch_text(text::Source& in, uint32_t n, uint64_t written, long double* T,
                       platform::Progress* progress = nullptr, const TextSharing& sharing = {});
// The same into 12-byte records (kernels/value_records.h), the form of the gate's T.
void read_scratch_text(text::Source& in, uint32_t n, uint64_t written, kernels::records::Record* T,
                       platform::Progress* progress = nullptr, const TextSharing& sharing = {});

}  // namespace gt::numeric
