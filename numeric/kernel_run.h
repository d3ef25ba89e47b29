// How the numeric stages call the kernels: the setup of a call (the default tuning, the
// processors this process may run on, the run's progress indicator, the large-page hint for
// work storage), and the run-time error that a fault returned by a kernel ends the run with.
#pragma once

#include <cstdint>

#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "platform/progress.h"

namespace gt::numeric {

// The setup of one kernel call of a run; `progress` (may be null) hears of the share done.
kernels::KernelSetup kernel_setup(platform::Progress* progress);

// The threads that a kernel call of the run shares its steps between: one per processor this
// process may run on, or fewer once capped.
uint32_t kernel_threads();

// Caps the threads of every later kernel call at `threads` (at least 1): the run uses fewer
// threads where the stacks of more do not fit the memory left to it.
void cap_kernel_threads(uint32_t threads);

// Throws the run-time error of `fault`: invalid operation, division by zero or overflow.
// Returns for Fault::None.
void throw_on_fault(kernels::Fault fault);

}  // namespace gt::numeric
