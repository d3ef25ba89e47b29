// How the numeric stages call the kernels: the setup of a call (the default tuning, the threads
// the run may use, the run's progress indicator, the large-page hint for work storage), and the
// run-time error that a fault returned by a kernel ends the run with.
#pragma once

#include <cstdint>

#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "platform/progress.h"

namespace gt::numeric {

// The setup of one kernel call of a run that shares its steps between `threads` threads (at
// least 1 is used); `progress` (may be null) hears of the share done.
kernels::KernelSetup kernel_setup(uint32_t threads, platform::Progress* progress);

// The threads that the machine offers the run: one per processor this process may run on and
// its CPU quota admits (platform::usable_processors). The load takes fewer where the memory
// room holds the stacks of fewer (runstate::LoadedData::threads).
uint32_t machine_threads();

// Throws the run-time error of `fault`: invalid operation, division by zero or overflow.
// Returns for Fault::None.
void throw_on_fault(kernels::Fault fault);

}  // namespace gt::numeric
