// The finiteness check of a loaded matrix or of the gate's read-back coefficients
// (finite_check.h): the kernels' test, turned into the invalid-operation error of the run.
#include "numeric/finite_check.h"

#include <cstddef>

#include "numeric/kernels/fp_faults.h"
#include "text/run_error.h"

namespace gt::numeric {

void check_finite(const long double* values, std::size_t count) {
  if (!kernels::all_finite(values, count)) throw text::invalid_operation();
}

void check_finite(const runstate::Matrix& m) { check_finite(m.data(), m.size()); }

}  // namespace gt::numeric
