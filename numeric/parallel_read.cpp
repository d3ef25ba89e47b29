// The shared reading of many reals on the work pool (parallel_read.h): the chunks of each round
// handed to the pool, the values in place told as rows, and the first fault turned into the
// run-time error.
#include "numeric/parallel_read.h"

#include <exception>

#include "text/read_values.h"
#include "text/run_error.h"
#include "workpool/work_pool.h"

namespace gt::numeric {
namespace {

void run_on_pool(uint32_t chunks, uint32_t threads, void (*call)(void*, uint32_t), void* context) {
  workpool::run_chunks(chunks, threads, [&](uint32_t chunk) { call(context, chunk); });
}

// The rows of `row_values` values completed as the values come in.
struct Rows {
  platform::RowProgress* rows;
  std::size_t row_values;
  std::size_t reported = 0;

  static void read(void* context, std::size_t values) {
    Rows& r = *static_cast<Rows*>(context);
    for (; (r.reported + 1) * r.row_values <= values; ++r.reported) r.rows->row_done();
  }
};

template <class Slot>
void read_values_on_pool(text::Source& in, Slot* out, std::size_t count, const TextSharing& sharing,
                         platform::RowProgress* rows, std::size_t row_values) {
  const text::ValueSharing shared{&run_on_pool, sharing.threads, sharing.block_bytes,
                                  sharing.chunks_per_thread, sharing.min_chunk_bytes};
  Rows told{rows, row_values};
  text::ValuesProgress progress;
  if (rows != nullptr) progress = {&Rows::read, &told};
  const text::ValuesFault fault = text::read_values(in, out, count, shared, progress);
  switch (fault.fault) {
    case text::ValueFault::kNone:
      return;
    case text::ValueFault::kInvalidInput:
      throw text::invalid_input();
    case text::ValueFault::kReadFailure:
      std::rethrow_exception(fault.failure);
  }
}

}  // namespace

void read_values(text::Source& in, long double* out, std::size_t count, const TextSharing& sharing,
                 platform::RowProgress* rows, std::size_t row_values) {
  read_values_on_pool(in, out, count, sharing, rows, row_values);
}

void read_values(text::Source& in, extended::Packed* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows, std::size_t row_values) {
  read_values_on_pool(in, out, count, sharing, rows, row_values);
}

void read_values(text::Source& in, extended::Record* out, std::size_t count,
                 const TextSharing& sharing, platform::RowProgress* rows, std::size_t row_values) {
  read_values_on_pool(in, out, count, sharing, rows, row_values);
}

}  // namespace gt::numeric
