// Internal knobs of the numerical kernels: the size from which a step's work is shared between
// threads, the panel width of the blocked factorisation, the number of threads and the solver's
// storage of its working values. They change only the speed, never a result; every kernel call
// takes them as a const argument (KernelSetup, kernels.h), and tests set them to drive every path
// on small matrices.
#pragma once

#include <cstdint>

namespace gt::numeric::kernels {

struct NumericTuning {
  // A step is shared between threads when its remaining block has at least this many rows.
  uint32_t parallel_threshold = 192;
  // Columns per panel in the blocked factorisation (at least 1).
  uint32_t block_size = 64;
  // Threads that share a step, the caller included; 0 means one per processor that the caller
  // names (KernelSetup::processors).
  uint32_t threads = 0;
  // The solver keeps its working matrix as exact pairs of doubles where the values allow
  // (pair_storage.h); off, it works on the 80-bit values throughout.
  bool pair_storage = true;
};

// The number of threads that a shared step uses under `tuning` on `processors` processors (at
// least 1).
inline uint32_t step_threads(const NumericTuning& tuning, uint32_t processors) {
  const uint32_t wanted = tuning.threads != 0 ? tuning.threads : processors;
  return wanted != 0 ? wanted : 1;
}

}  // namespace gt::numeric::kernels
