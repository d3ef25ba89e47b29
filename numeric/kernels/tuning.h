// Internal knobs of the numerical kernels: the size from which a step's work is shared between
// threads, the panel width of the blocked factorisation, the number of threads and the solver's
// storage of its working values. They change
// only the speed, never a result; tests move them to drive every path on small matrices.
#pragma once

#include <cstdint>

namespace gt::numeric::kernels {

struct NumericTuning {
  // A step is shared between threads when its remaining block has at least this many rows.
  uint32_t parallel_threshold = 192;
  // Columns per panel in the blocked factorisation (at least 1).
  uint32_t block_size = 64;
  // Threads that share a step, the caller included; 0 means one per logical processor.
  uint32_t threads = 0;
  // The solver keeps its working matrix as exact pairs of doubles where the values allow
  // (pair_storage.h); off, it works on the 80-bit values throughout.
  bool pair_storage = true;
};

NumericTuning numeric_tuning();
void set_numeric_tuning(const NumericTuning& tuning);

// The number of threads that a shared step uses under the current tuning (at least 1).
uint32_t numeric_threads();

}  // namespace gt::numeric::kernels
