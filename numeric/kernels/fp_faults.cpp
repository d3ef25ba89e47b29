// The faults of the kernels read from the floating-point exception flags of the calling thread
// (the work pool raises its workers' flags there too), and the finiteness test of their data.
#include "numeric/kernels/fp_faults.h"

#include <cfenv>
#include <cmath>

namespace gt::numeric::kernels {

bool all_finite(const long double* values, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

void clear_fp_faults() noexcept { std::feclearexcept(FE_ALL_EXCEPT); }

Fault raised_fault() noexcept {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return Fault::None;
  if (raised & FE_INVALID) return Fault::InvalidOperation;
  if (raised & FE_DIVBYZERO) return Fault::DivisionByZero;
  return Fault::Overflow;
}

}  // namespace gt::numeric::kernels
