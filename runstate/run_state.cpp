// The run's record: the working arrays made for the loaded data's order.
#include "runstate/run_state.h"

#include <utility>

namespace gt::runstate {

RunState::RunState(LoadedData data)
    : data_(std::move(data)), AB(data_.N, data_.N + 1), X(data_.N, 0.0L), C(data_.N, 0.0L) {}

uint64_t solving_arrays_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide total = wide{Matrix::bytes(n, uint64_t{n} + 1)} + wide{2} * n * sizeof(long double);
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

}  // namespace gt::runstate
