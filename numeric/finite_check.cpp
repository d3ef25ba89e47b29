// The finiteness check of a matrix or of the gate's read-back coefficients (finite_check.h): the
// kernels' test over a share of the values for each of the kernels' threads, turned into the
// invalid-operation error of the run.
#include "numeric/finite_check.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extended/extended.h"
#include "numeric/kernels/fp_faults.h"
#include "text/run_error.h"
#include "workpool/work_pool.h"

namespace gt::numeric {

namespace {

// Whether every one of `count` values is finite: the kernels' test for values in their slots,
// the exponent field alone for packed ones (all ones for an infinity or a NaN).
bool all_finite(const long double* values, std::size_t count) {
  return kernels::all_finite(values, count);
}
bool all_finite(const extended::Packed* values, std::size_t count) {
  bool finite = true;
  for (std::size_t i = 0; i < count; ++i) {
    uint16_t sign_exponent;
    std::memcpy(&sign_exponent, values[i].bytes + 8, sizeof sign_exponent);
    finite &= (sign_exponent & extended::kExponentMask) != extended::kExponentMask;
  }
  return finite;
}

bool all_finite(const kernels::records::Record* values, std::size_t count) {
  return kernels::records::all_finite(values, count);
}

template <class Slot>
void check_shared(const Slot* values, std::size_t count, uint32_t threads) {
  // Below this many values one thread is done before the others would have started.
  constexpr std::size_t kShared = std::size_t{1} << 16;
  if (count < kShared) threads = 1;
  threads = std::max<uint32_t>(threads, 1);
  const uint32_t chunks = threads * 4;
  std::atomic<bool> finite{true};
  workpool::run_chunks(chunks, threads, [&](uint32_t chunk) {
    using wide = unsigned __int128;
    const std::size_t begin = static_cast<std::size_t>(wide{count} * chunk / chunks);
    const std::size_t end = static_cast<std::size_t>(wide{count} * (chunk + 1) / chunks);
    if (!all_finite(values + begin, end - begin)) finite.store(false, std::memory_order_relaxed);
  });
  if (!finite.load(std::memory_order_relaxed)) throw text::invalid_operation();
}

}  // namespace

void check_finite(const long double* values, std::size_t count, uint32_t threads) {
  check_shared(values, count, threads);
}

void check_finite(const kernels::records::Record* values, std::size_t count, uint32_t threads) {
  check_shared(values, count, threads);
}

void check_finite(const runstate::PackedMatrix& m, uint32_t threads) {
  check_shared(m.data(), m.size(), threads);
}

}  // namespace gt::numeric
