// The determinant gate's computation: the coefficients pass once through an unnamed scratch
// file, and the coefficients read back are factorised into their determinant.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "numeric/finite_check.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/kernels.h"
#include "numeric/scratch_text.h"
#include "numeric/stages.h"
#include "platform/files.h"
#include "text/run_error.h"

namespace gt::numeric {

std::unique_ptr<long double[]> scratch_round_trip(const runstate::RunState& run,
                                                  platform::Progress* progress) {
  const uint32_t n = run.N;
  if (run.AB.rows < n || run.AB.cols < n || run.loaded_matrix.rows < n ||
      run.loaded_matrix.cols < n) {
    throw text::range_error();
  }
  // The staging copy of the coefficients is the loaded matrix's coefficient block, set aside by
  // the driver just before: it is checked instead of copied.
  run.check_staging_copy(n);

  // The file has no name, so no other run or program in the folder can read, replace or remove
  // it, and nothing of it outlives the run.
  std::unique_ptr<platform::OutputFile> out = platform::OutputFile::create_unnamed();
  const TextSharing sharing{kernel_threads()};
  write_scratch_text(*out, run, n, progress, sharing);
  std::unique_ptr<platform::InputFile> in = out->reread();
  const uint64_t written = out->bytes_written();
  if (in->size() != written) throw text::read_past_end();
  std::unique_ptr<long double[]> T = read_scratch_text(*in, n, written, progress, sharing);
  in->close();
  return T;
}

GateDeterminant gate_determinant(long double* T, uint32_t n, platform::Progress* progress) {
  // Infinities and NaNs would only turn into faults inside the factorisation.
  check_finite(T, static_cast<std::size_t>(n) * n);
  const kernels::Determinant det =
      kernels::detgen(static_cast<int32_t>(n), static_cast<int32_t>(n), T, kernel_setup(progress));
  throw_on_fault(det.fault);
  GateDeterminant result;
  result.F = det.f;
  result.K = det.k;
  result.TERM = det.term;
  if (result.TERM == 1) result.DETERMINANTE = result.F * kernels::intpower(8.0L, result.K);
  return result;
}

}  // namespace gt::numeric
