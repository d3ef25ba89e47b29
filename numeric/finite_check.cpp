#include "numeric/finite_check.h"

#include <cstddef>

#include "numeric/kernels/fp_faults.h"

namespace gt::numeric {

void check_finite(const runstate::Matrix& m) {
  kernels::check_finite(m.data.data(), static_cast<std::size_t>(m.rows) * m.cols);
}

}  // namespace gt::numeric
