// The run's record: the solving's arrays made from the loaded data, and the check that the
// gate's staging copy, which shares the loaded matrix's storage, holds AB.
#include "runstate/run_state.h"

#include <stdexcept>
#include <utility>

#include "extended/extended.h"

namespace gt::runstate {

RunState::RunState(LoadedData data)
    : data_(std::move(data)), AB(data_.loaded_matrix.copy()), X(data_.N, 0.0L), C(data_.N, 0.0L) {}

void RunState::check_staging_copy(uint32_t n) const {
  const Matrix& loaded = data_.loaded_matrix;
  if (AB.rows() < n || AB.cols() < n || loaded.rows() < n || loaded.cols() < n) {
    throw std::logic_error("staging copy smaller than the system");
  }
  for (uint32_t r = 0; r < n; ++r) {
    const long double* ab = AB.row(r);
    const long double* a = loaded.row(r);
    for (uint32_t c = 0; c < n; ++c) {
      // Bits, not values: a NaN among the loaded values is checked later, and must match too.
      if (!extended::same_bits(ab[c], a[c])) {
        throw std::logic_error(
            "the loaded matrix no longer holds AB: the gate must run before "
            "the solver");
      }
    }
  }
}

uint64_t solving_arrays_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide total = wide{Matrix::bytes(n, uint64_t{n} + 1)} + wide{2} * n * sizeof(long double);
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

}  // namespace gt::runstate
