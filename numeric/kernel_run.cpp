// The kernels' setup for a run and the run-time errors of their faults (kernel_run.h).
#include "numeric/kernel_run.h"

#include "platform/cpu_count.h"
#include "platform/large_pages.h"
#include "text/run_error.h"

namespace gt::numeric {

uint32_t machine_threads() { return kernels::step_threads({}, platform::usable_processors()); }

kernels::KernelSetup kernel_setup(uint32_t threads, platform::Progress* progress) {
  kernels::KernelSetup setup;
  // A count of 0 becomes 1 here and does not stand for the machine's own count; 8 stays 8.
  setup.processors = threads != 0 ? threads : 1;
  if (progress != nullptr) {
    setup.progress.call = [](void* context, double done) {
      static_cast<platform::Progress*>(context)->update(done);
    };
    // Only the pointer is kept, so the Progress object must outlive the kernel calls that use this
    // setup.
    setup.progress.context = progress;
  }
  setup.advise_storage = platform::advise_large_pages;
  return setup;
}

// gate_determinant calls this before it reads f, k and term, so a faulted factorisation leaves as
// an exception and its values go unused.
void throw_on_fault(kernels::Fault fault) {
  switch (fault) {
    case kernels::Fault::None:
      return;
    case kernels::Fault::InvalidOperation:
      throw text::invalid_operation();
    case kernels::Fault::DivisionByZero:
      throw text::zero_divide();
    case kernels::Fault::Overflow:
      throw text::float_overflow();
  }
}

}  // namespace gt::numeric
