// RICERCA_SOLUZIONE: the solving stage of a run. It checks that the run's arrays fit its order
// and that the loaded values are finite, then has the elimination kernel build its compact
// working matrix from the loaded matrix in the run's working block and solve it, with the
// progress indicator it is given, and turns a fault of the elimination into the run-time error.
#include <cstdint>

#include "numeric/finite_check.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/kernels.h"
#include "numeric/stages.h"
#include "platform/progress.h"
#include "text/run_error.h"

namespace gt::numeric {

void RICERCA_SOLUZIONE(runstate::RunState& run, platform::Progress* progress,
                       std::span<long double> final_AB) {
  const uint32_t n = run.N();
  const runstate::PackedMatrix& loaded = run.loaded_matrix();
  // The record sizes every array for n; anything else would let the kernel stray outside them.
  if (loaded.rows() < n || loaded.cols() < uint64_t{n} + 1 || run.C.size() < n ||
      run.X.size() < n ||
      runstate::Matrix::bytes(run.AB.rows(), run.AB.cols()) < kernels::solver_work_bytes(n) ||
      (!final_AB.empty() && final_AB.size() < std::size_t{n} * (n + 1))) {
    throw text::range_error();
  }
  const uint32_t threads = run.data().threads;
  check_finite(loaded, threads);
  const kernels::Solved solved = kernels::solve_compact(
      n, loaded.data(), loaded.cols(), run.AB.data(), run.C.data(), run.X.data(),
      kernel_setup(threads, progress), final_AB.empty() ? nullptr : final_AB.data(), n + 1);
  throw_on_fault(solved.fault);
}

}  // namespace gt::numeric
