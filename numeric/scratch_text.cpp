// Writing and reading back the determinant gate's scratch text.
#include "numeric/scratch_text.h"

#include <cstddef>

#include "platform/large_pages.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::numeric {

void write_scratch_text(platform::OutputFile& out, const runstate::RunState& run, uint32_t n,
                        platform::Progress* progress) {
  out.append([n](std::string& buf) {
    text::append_count(buf, n);
    buf += "\r\n";
  });
  platform::RowProgress rows(progress, n, n, 0.0, 0.5);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c < n; ++c) {
      out.append([&](std::string& buf) {
        text::append_default(buf, run.A(r, c));
        buf += ' ';
      });
    }
    rows.row_done();
  }
}

std::unique_ptr<long double[]> read_scratch_text(text::Source& in, uint32_t n, uint64_t written,
                                                 platform::Progress* progress) {
  const uint32_t INCOGNITE = text::read_count(in);
  if (INCOGNITE != n) throw text::read_past_end();
  text::read_line_end(in);
  const std::size_t count = static_cast<std::size_t>(n) * n;
  std::unique_ptr<long double[]> T(new long double[count]);
  platform::advise_large_pages(T.get(), count * sizeof(long double));
  long double* value = T.get();
  platform::RowProgress rows(progress, n, n, 0.5, 1.0);
  for (uint32_t r = 0; r < n; ++r) {
    for (long double* const row_end = value + n; value != row_end; ++value) {
      *value = text::read_real(in);
    }
    rows.row_done();
  }
  // What follows the last value (its blank) is read to the end, so that every byte is counted.
  while (in.fill()) in.skip(static_cast<std::size_t>(in.limit() - in.pos()));
  if (in.bytes_delivered() != written) throw text::read_past_end();
  return T;
}

}  // namespace gt::numeric
