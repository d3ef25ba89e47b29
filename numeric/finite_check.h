// The refusal of a loaded matrix that holds an infinity or a NaN: such values have no meaning
// for the elimination, so the run ends with the invalid-operation error before any arithmetic.
#pragma once

#include "runstate/matrix.h"

namespace gt::numeric {

// Throws text::invalid_operation() when any element of `m` is an infinity or a NaN.
void check_finite(const runstate::Matrix& m);

}  // namespace gt::numeric
