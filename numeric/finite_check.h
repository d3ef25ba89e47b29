// The refusal of data that holds an infinity or a NaN: such values have no meaning for the
// elimination, so the run ends with the invalid-operation error before any arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "numeric/kernels/value_records.h"
#include "runstate/matrix.h"

namespace gt::numeric {

// Throws text::invalid_operation() when any element of the loaded matrix `m` is an infinity or
// a NaN; the values are shared between `threads` threads.
void check_finite(const runstate::PackedMatrix& m, uint32_t threads);

// The same for the `count` values from `values` on, in slots or in records.
void check_finite(const long double* values, std::size_t count, uint32_t threads);
void check_finite(const kernels::records::Record* values, std::size_t count, uint32_t threads);

}  // namespace gt::numeric
