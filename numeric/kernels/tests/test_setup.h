// The setup of the kernels' calls in their tests: a tuning, and every processor of the machine
// for the tunings that ask for one thread per processor.
#pragma once

#include <thread>

#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tuning.h"

namespace gt::numeric::kernels {

inline KernelSetup setup_with(const NumericTuning& tuning) {
  KernelSetup setup;
  setup.tuning = tuning;
  setup.processors = std::thread::hardware_concurrency();
  return setup;
}

}  // namespace gt::numeric::kernels
