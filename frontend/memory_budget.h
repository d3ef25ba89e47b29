// The memory budget of a run: what a system of n equations maps and holds at its peak, beyond
// what the process holds when the load sizes its arrays, and how many threads the rooms left
// under the limits admit. Each stage states the memory it takes (the run's record, the gate,
// the echo, the reports, the kernels' threads); the budget adds them up. The load refuses a run
// that does not fit even alone, before it reads a single value, so that no run fails for lack of
// memory once its data is in.
#pragma once

#include <cstdint>

#include "platform/memory_limit.h"

namespace gt::frontend {

// What decides the peak of a run besides n.
struct RunShape {
  uint32_t n = 0;
  // The longest text that a matrix value or a solution value may take in the print settings,
  // as the echo of the input data and a report write it.
  uint64_t value_text = 0;
  bool writes_report = false;     // the output kind asks for a report file
  bool folder_in_memory = false;  // the working folder keeps its files in memory (tmpfs, ramfs)
  uint64_t old_report = 0;        // bytes in memory of the report that the new one replaces
};

// The program's own use beyond its arrays from the load to the end: console and file buffers,
// the text forms, the allocator's bookkeeping and page rounding, and large pages half filled.
// Measured with scripts/memory_sweep.py under address-space, data and cgroup limits.
constexpr uint64_t kProgramMargin = uint64_t{6} << 20;

// Bytes that the run holds while the determinant is computed, its peak for n equations: the
// run's arrays (the loaded matrix, AB, X and C), the gate's read-back array and the
// factorisation's work storage. Saturates at UINT64_MAX.
uint64_t peak_memory_bytes(uint32_t n);

// Bytes that the run maps at its peak (counted by the address-space and data limits) with
// `threads` threads, the caller included.
uint64_t mapped_need(const RunShape& shape, uint32_t threads);

// Bytes that the run holds in memory at its peak (counted by cgroups and physical memory):
// its arrays and, in a folder held in memory, the scratch file and the reports.
uint64_t resident_need(const RunShape& shape, uint32_t threads);

// The most threads, from `wanted` down to 1, with which the run fits `room`; 0 when it does not
// fit even with one.
uint32_t threads_that_fit(const RunShape& shape, uint32_t wanted, const platform::MemoryRoom& room);

// The longest fixed-form text of a value with `width` and `decimals` when the largest finite
// magnitude among the values is `largest` (0 and any decimals give the shortest text there is).
uint64_t longest_value_text(uint32_t width, uint32_t decimals, long double largest);

}  // namespace gt::frontend
