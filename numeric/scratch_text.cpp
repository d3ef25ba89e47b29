// Writing and reading back the determinant gate's scratch text.
#include "numeric/scratch_text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "numeric/ordered_chunks.h"
#include "numeric/parallel_read.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::numeric {

void write_scratch_text(platform::OutputFile& out, const runstate::PackedMatrix& loaded, uint32_t n,
                        platform::Progress* progress, const TextSharing& sharing) {
  out.append([n](std::string& buf) {
    text::append_count(buf, n);
    buf += "\r\n";
  });
  // Every value takes the same bytes: its default form (29 characters, infinities and NaNs
  // too) and a blank.
  constexpr std::size_t kValueBytes = 30;
  const uint32_t threads = std::max<uint32_t>(sharing.threads, 1);
  const std::size_t count = std::size_t{n} * n;
  const std::size_t per_round = std::max<std::size_t>(
      std::max<std::size_t>(sharing.block_bytes, 1) * threads / kValueBytes, 1);
  const uint32_t max_chunks = threads * std::max<uint32_t>(sharing.chunks_per_thread, 1);
  std::vector<std::string> texts(max_chunks);
  platform::RowProgress rows(progress, n, n, 0.0, 0.5);
  std::size_t rows_done = 0;
  auto plan = [&] { return RoundPlan{per_round, max_chunks}; };
  auto format = [&](uint32_t c, std::size_t begin, std::size_t end) {
    // The chunk's text grows in a string of the thread's own: the strings of `texts` stand
    // side by side, and appending to them there would pass their shared cache lines from one
    // processor to the other at every value.
    std::string t;
    t.swap(texts[c]);
    t.clear();
    t.reserve((end - begin) * kValueBytes);
    for (std::size_t i = begin; i < end; ++i) {
      text::append_default(
          t, loaded.value(static_cast<uint32_t>(i / n), static_cast<uint32_t>(i % n)));
      t += ' ';
    }
    texts[c].swap(t);
    return end;
  };
  // In order, with the writes of the file that one value at a time from one thread makes.
  auto emit = [&](uint32_t c, std::size_t, std::size_t end) {
    out.append_pieces(texts[c], kValueBytes);
    for (; (rows_done + 1) * n <= end; ++rows_done) rows.row_done();
  };
  format_in_order(count, threads, plan, format, emit);
}

namespace {

template <class Slot>
void read_scratch_into(text::Source& in, uint32_t n, uint64_t written, Slot* T,
                       platform::Progress* progress, const TextSharing& sharing) {
  const uint32_t INCOGNITE = text::read_count(in);
  if (INCOGNITE != n) throw text::read_past_end();
  text::read_line_end(in);
  const std::size_t count = static_cast<std::size_t>(n) * n;
  platform::RowProgress rows(progress, n, n, 0.5, 1.0);
  read_values(in, T, count, sharing, &rows, n);
  // What follows the last value (its blank) is read to the end, so that every byte is counted.
  while (in.fill()) in.skip(static_cast<std::size_t>(in.limit() - in.pos()));
  if (in.bytes_delivered() != written) throw text::read_past_end();
}

}  // namespace

void read_scratch_text(text::Source& in, uint32_t n, uint64_t written, long double* T,
                       platform::Progress* progress, const TextSharing& sharing) {
  read_scratch_into(in, n, written, T, progress, sharing);
}

void read_scratch_text(text::Source& in, uint32_t n, uint64_t written, kernels::records::Record* T,
                       platform::Progress* progress, const TextSharing& sharing) {
  read_scratch_into(in, n, written, T, progress, sharing);
}

}  // namespace gt::numeric
