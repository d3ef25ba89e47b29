// Text formatted on the work pool's threads and handed on in order: items [0, count) go in rounds,
// each round cut into chunks of consecutive items that the threads format at once, each into
// buffers of its own; the calling thread then hands the chunks on one by one, in order, so
// that what it writes is what one thread formatting item after item would write. A round's
// buffers are all the memory in flight, and the plan of each round sets its size.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workpool/work_pool.h"

namespace gt::numeric {

// How many items the next round takes and into how many chunks it is cut (each at least 1).
struct RoundPlan {
  std::size_t items = 1;
  uint32_t chunks = 1;
};

// Runs the rounds. `plan()` plans the next round.
// `format(chunk, begin, end)` formats items [begin, end) into chunk `chunk`'s buffers (chunk <
// that round's chunks) and gives the item it stopped before: `end`, or earlier when its buffers
// were full, and never `begin` for a round's first chunk. `emit(chunk, begin, stop)` then hands
// on the chunk on the calling thread. The round ends at the first chunk that stopped early; the
// next one starts where it stopped. An exception from `format` comes out of the round (that of
// the lowest chunk), one from `emit` at once: no later chunk is handed on.
template <class Plan, class Format, class Emit>
void format_in_order(std::size_t count, uint32_t threads, Plan&& plan, Format&& format,
                     Emit&& emit) {
  std::vector<std::size_t> stops;
  for (std::size_t first = 0; first < count;) {
    const RoundPlan round = plan();
    const std::size_t m = std::min(std::max<std::size_t>(round.items, 1), count - first);
    const uint32_t chunks =
        static_cast<uint32_t>(std::min<std::size_t>(std::max<uint32_t>(round.chunks, 1), m));
    auto begin = [&](uint32_t c) { return first + m * c / chunks; };
    stops.assign(chunks, 0);
    workpool::run_chunks(chunks, std::max<uint32_t>(threads, 1),
                         [&](uint32_t c) { stops[c] = format(c, begin(c), begin(c + 1)); });
    std::size_t next = first;
    for (uint32_t c = 0; c < chunks; ++c) {
      emit(c, begin(c), stops[c]);
      next = stops[c];
      if (stops[c] != begin(c + 1)) break;
    }
    assert(next > first);
    first = next;
  }
}

}  // namespace gt::numeric
