// The making of AB once the gate is through: the loaded matrix's packed values copied into the
// run's working block, a share of the rows for each of the kernels' threads, so that the pages
// of AB are touched first by the threads that fill them; the check for infinities and NaNs
// rides on the same pass, so that the values are read once.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "extended/extended.h"
#include "numeric/kernels/work_pool.h"
#include "numeric/stages.h"
#include "text/run_error.h"

namespace gt::numeric {

void stage_AB(runstate::RunState& run) {
  const uint32_t n = run.N();
  const runstate::PackedMatrix& loaded = run.loaded_matrix();
  runstate::Matrix& AB = run.AB;
  if (AB.rows() < n || AB.cols() < uint64_t{n} + 1 || loaded.rows() < n ||
      loaded.cols() < uint64_t{n} + 1) {
    throw text::range_error();
  }
  const std::size_t cols = std::size_t{n} + 1;
  const uint32_t threads = std::max<uint32_t>(run.data().threads, 1);
  const uint32_t chunks = std::min<uint32_t>(n, threads * 4);
  std::atomic<bool> finite{true};
  kernels::run_chunks(chunks, threads, [&](uint32_t chunk) {
    bool all_finite = true;
    for (uint32_t r = kernels::chunk_begin(n, chunks, chunk);
         r < kernels::chunk_begin(n, chunks, chunk + 1); ++r) {
      const extended::Packed* from = loaded.row(r);
      long double* to = AB.row(r);
      for (std::size_t c = 0; c < cols; ++c) {
        // Bytes, not arithmetic: every value arrives with its bits, and the slot's padding keeps
        // the zeros of a fresh block.
        std::memcpy(to + c, from[c].bytes, extended::kBytes);
        uint16_t sign_exponent;
        std::memcpy(&sign_exponent, from[c].bytes + 8, sizeof sign_exponent);
        all_finite &= (sign_exponent & extended::kExponentMask) != extended::kExponentMask;
      }
    }
    if (!all_finite) finite.store(false, std::memory_order_relaxed);
  });
  if (!finite.load(std::memory_order_relaxed)) throw text::invalid_operation();
}

}  // namespace gt::numeric
