// A small set of persistent worker threads that share the steps of the numerical kernels and of
// the number texts: a run of chunks handed out to the caller and the workers, and how a count
// of items is cut into chunks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace gt::workpool {

// The stack of each worker thread: the chunks keep only small, fixed frames on it.
constexpr std::size_t kWorkerStackBytes = std::size_t{1} << 20;

// The memory that one worker thread maps for itself (its stack and what goes with it): what a
// memory budget counts for each thread beyond the caller.
uint64_t worker_memory_bytes();

// Runs fn(chunk) once for every chunk = 0..chunks-1 and returns when all have finished. The
// calling thread and up to threads - 1 workers take chunks in turn, so a worker that the system
// has not scheduled in time simply takes none and the caller does not wait for it. Each worker
// first takes on the caller's floating-point environment (rounding and precision control). The
// exception flags raised by the workers are raised again in the caller, so a check of the flags
// after the call sees the faults of every chunk; an exception thrown by a chunk is rethrown in
// the caller (that of the lowest chunk).
void run_chunks_impl(uint32_t chunks, uint32_t threads, void (*call)(void*, uint32_t),
                     void* context);

template <class Fn>
void run_chunks(uint32_t chunks, uint32_t threads, Fn&& fn) {
  if (chunks <= 1 || threads <= 1) {
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) fn(chunk);
    return;
  }
  auto call = [](void* context, uint32_t chunk) { (*static_cast<Fn*>(context))(chunk); };
  run_chunks_impl(chunks, threads, call, const_cast<void*>(static_cast<const void*>(&fn)));
}

// First item of chunk `chunk` when `count` items are cut into `chunks` contiguous chunks of
// nearly equal size, in order.
inline uint32_t chunk_begin(uint32_t count, uint32_t chunks, uint32_t chunk) {
  return static_cast<uint32_t>(static_cast<uint64_t>(count) * chunk / chunks);
}

// The rows (or columns) [begin, end) of chunk `chunk` when those from `first` up to `last` go
// in pairs: `pairs` pairs cut into `chunks` chunks of whole pairs, the last one ended at `last`.
struct PairChunk {
  std::size_t begin;
  std::size_t end;
};
// The same with the items in units of `unit` rather than two: `units` units, whole in every
// chunk but the last.
inline PairChunk unit_chunk(std::size_t first, std::size_t last, uint32_t units, uint32_t unit,
                            uint32_t chunks, uint32_t chunk) {
  return {first + std::size_t{unit} * chunk_begin(units, chunks, chunk),
          std::min(last, first + std::size_t{unit} * chunk_begin(units, chunks, chunk + 1))};
}
inline PairChunk pair_chunk(std::size_t first, std::size_t last, uint32_t pairs, uint32_t chunks,
                            uint32_t chunk) {
  return unit_chunk(first, last, pairs, 2, chunks, chunk);
}

}  // namespace gt::workpool
