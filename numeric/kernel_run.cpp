// The kernels' setup for a run and the run-time errors of their faults (kernel_run.h).
#include "numeric/kernel_run.h"

#include <atomic>

#include "platform/cpu_count.h"
#include "platform/large_pages.h"
#include "text/run_error.h"

namespace gt::numeric {
namespace {

// The cap that the memory budget set; 0 while there is none.
std::atomic<uint32_t> thread_cap{0};

}  // namespace

uint32_t kernel_threads() {
  const uint32_t processors = kernels::step_threads({}, platform::usable_processors());
  const uint32_t cap = thread_cap.load(std::memory_order_relaxed);
  // The cap can only lower the count: with 8 processors, a cap of 4 gives 4 and a cap of 16 still
  // gives 8.
  return cap != 0 && cap < processors ? cap : processors;
}

void cap_kernel_threads(uint32_t threads) {
  // Zero is stored as 1, since a stored 0 would mean no cap. Relaxed order is enough because no
  // other data is published through this value.
  thread_cap.store(threads != 0 ? threads : 1, std::memory_order_relaxed);
}

kernels::KernelSetup kernel_setup(platform::Progress* progress) {
  kernels::KernelSetup setup;
  setup.processors = platform::usable_processors();
  // Without a cap, the tuning keeps its default thread setting.
  if (thread_cap.load(std::memory_order_relaxed) != 0) setup.tuning.threads = kernel_threads();
  if (progress != nullptr) {
    // The lambda captures nothing and gets the indicator back through `context`, so `progress`
    // must outlive the kernel call that uses this setup.
    setup.progress.call = [](void* context, double done) {
      static_cast<platform::Progress*>(context)->update(done);
    };
    setup.progress.context = progress;
  }
  setup.advise_storage = platform::advise_large_pages;
  return setup;
}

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
