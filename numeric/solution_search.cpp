// RICERCA_SOLUZIONE: the solving stage of a run. It checks that the run's arrays fit its order
// and that the loaded values are finite, then hands AB, C and X to the elimination kernel with
// the progress indicator it is given, and turns a fault of the elimination into the run-time error.
#include <cstdint>

#include "numeric/finite_check.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/kernels.h"
#include "numeric/stages.h"
#include "platform/progress.h"
#include "text/run_error.h"

namespace gt::numeric {

void RICERCA_SOLUZIONE(runstate::RunState& run, platform::Progress* progress) {
  const uint32_t n = run.N();
  // The record sizes every array for n; anything else would let the kernel stray outside them.
  if (run.AB.rows() < n || run.AB.cols() < static_cast<uint64_t>(n) + 1 || run.C.size() < n ||
      run.X.size() < n) {
    throw text::range_error();
  }
  const uint32_t threads = run.data().threads;
  check_finite(run.AB, threads);
  const kernels::Solved solved = kernels::solve_complete_pivoting(
      n, run.AB.data(), run.AB.cols(), run.C.data(), run.X.data(), kernel_setup(threads, progress));
  throw_on_fault(solved.fault);
}

}  // namespace gt::numeric
