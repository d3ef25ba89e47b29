// The determinant gate's computation: the loaded coefficients pass once through an unnamed
// scratch file, and the coefficients read back are factorised in place into their determinant;
// and the memory that both take besides the run's arrays.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "numeric/finite_check.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/compact_detgen.h"
#include "numeric/kernels/kernels.h"
#include "numeric/scratch_text.h"
#include "numeric/stages.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::numeric {

std::span<TRecord> gate_records(runstate::Matrix& block) {
  return {reinterpret_cast<TRecord*>(block.data()),
          block.size() * sizeof(long double) / sizeof(TRecord)};
}

void scratch_round_trip(const runstate::LoadedData& data, std::span<TRecord> T,
                        platform::Progress* progress) {
  const uint32_t n = data.N;
  if (data.loaded_matrix.rows() < n || data.loaded_matrix.cols() < n ||
      T.size() < std::size_t{n} * n) {
    throw text::range_error();
  }
  // The file has no name, so no other run or program in the folder can read, replace or remove
  // it, and nothing of it outlives the run.
  std::unique_ptr<platform::OutputFile> out = platform::OutputFile::create_unnamed();
  const TextSharing sharing{data.threads};
  write_scratch_text(*out, data.loaded_matrix, n, progress, sharing);
  std::unique_ptr<platform::InputFile> in = out->reread();
  const uint64_t written = out->bytes_written();
  if (in->size() != written) throw text::read_past_end();
  read_scratch_text(*in, n, written, T.data(), progress, sharing);
  in->close();
}

GateDeterminant gate_determinant(TRecord* T, uint32_t n, uint32_t threads,
                                 platform::Progress* progress) {
  // Infinities and NaNs would only turn into faults inside the factorisation.
  check_finite(T, static_cast<std::size_t>(n) * n, threads);
  // The kernels take signed 32-bit orders; the load keeps n within them.
  assert(n <= INT32_MAX);
  const int32_t order = static_cast<int32_t>(n);
  const kernels::Determinant det =
      kernels::detgen_in_place_records(order, order, T, kernel_setup(threads, progress));
  throw_on_fault(det.fault);
  GateDeterminant result;
  result.F = det.f;
  result.K = det.k;
  result.TERM = det.term;
  if (result.TERM == kernels::kTermDone)
    result.DETERMINANTE = result.F * kernels::intpower(8.0L, result.K);
  return result;
}

GateMemory gate_memory(uint32_t n) {
  using wide = unsigned __int128;
  const auto saturate = [](wide bytes) {
    return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
  };
  GateMemory memory;
  // n and a line end, then n * n values of 29 characters and a blank each.
  memory.scratch_text = saturate(wide{text::count_text(n).size()} + 2 + wide{n} * n * 30);
  memory.factorisation = kernels::detgen_work_bytes(n);
  return memory;
}

}  // namespace gt::numeric
