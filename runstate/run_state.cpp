// The check that the gate's staging copy, which shares the loaded matrix's storage, holds AB.
#include "runstate/run_state.h"

#include <stdexcept>

#include "extended/extended.h"

namespace gt::runstate {

void RunState::check_staging_copy(uint32_t n) const {
  if (AB.rows < n || AB.cols < n || loaded_matrix.rows < n || loaded_matrix.cols < n) {
    throw std::logic_error("staging copy smaller than the system");
  }
  for (uint32_t r = 0; r < n; ++r) {
    const long double* ab = AB.row(r);
    const long double* a = loaded_matrix.row(r);
    for (uint32_t c = 0; c < n; ++c) {
      // Bits, not values: a NaN among the loaded values is checked later, and must match too.
      if (!extended::same_bits(ab[c], a[c])) {
        throw std::logic_error(
            "the loaded matrix no longer holds AB: the gate must run before "
            "the solver and after the loaded matrix is set aside");
      }
    }
  }
}

}  // namespace gt::runstate
