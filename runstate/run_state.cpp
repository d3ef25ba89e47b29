// The run's record: the working arrays made for the loaded data's order.
#include "runstate/run_state.h"

#include <utility>

namespace gt::runstate {

// The sizes are read from data_, since the parameter is already moved from; this needs data_
// declared before the arrays.
RunState::RunState(LoadedData data)
    : data_(std::move(data)),
      AB(data_.N, block_row_slots(data_.N)),
      X(data_.N, 0.0L),
      C(data_.N, 0.0L) {}

uint32_t block_row_slots(uint32_t n) {
  constexpr uint64_t kRecord = 12;
  const uint64_t bytes = (uint64_t{n} + 1) * kRecord;
  // Rounds up: for n = 4, 5 records take 60 bytes and (60 + 15) / 16 gives 4 slots.
  return static_cast<uint32_t>((bytes + sizeof(long double) - 1) / sizeof(long double));
}

uint64_t solving_arrays_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide total = wide{Matrix::bytes(n, block_row_slots(n))} + wide{2} * n * sizeof(long double);
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

}  // namespace gt::runstate
