// A run's record made from a small system given as rows, as the load would leave it: print
// settings 10 and 4, the machine's threads, the right-hand sides from `rhs` (zeros when empty), the
// working arrays made by the record itself. For the tests of the stages that take the record.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/cpu_count.h"
#include "runstate/loaded_data.h"
#include "runstate/matrix.h"
#include "runstate/run_state.h"

namespace gt::testsupport {

inline runstate::RunState loaded_system(const std::vector<std::vector<long double>>& rows,
                                        const std::vector<long double>& rhs = {}) {
  runstate::LoadedData data;
  data.N = static_cast<uint32_t>(rows.size());
  data.SETNUMTOT = 10;
  data.SETNUMVIRG = 4;
  // As many threads as the program would take on this machine.
  data.threads = platform::usable_processors();
  data.loaded_matrix = runstate::PackedMatrix(data.N, data.N + 1);
  for (uint32_t r = 0; r < data.N; ++r) {
    for (uint32_t c = 0; c < data.N; ++c) data.loaded_matrix.set(r, c, rows[r][c]);
    if (!rhs.empty()) data.loaded_matrix.set(r, data.N, rhs[r]);
  }
  return runstate::RunState(std::move(data));
}

}  // namespace gt::testsupport
