#include "numeric/kernels/fp_faults.h"

#include <cfenv>
#include <cmath>

#include "text/run_error.h"

namespace gt::numeric::kernels {

void check_finite(const long double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) throw text::invalid_operation();
  }
}

void clear_fp_faults() noexcept { std::feclearexcept(FE_ALL_EXCEPT); }

void throw_on_fp_faults() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return;
  if (raised & FE_INVALID) throw text::invalid_operation();
  if (raised & FE_DIVBYZERO) throw text::zero_divide();
  throw text::float_overflow();
}

}  // namespace gt::numeric::kernels
