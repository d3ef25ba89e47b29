// Arithmetic faults of the numerical work: the refusal of non-finite data and the checks of the
// floating-point exception flags that turn an invalid operation, a division by zero or an
// overflow into the run-time error that ends the run.
#pragma once

#include <cstddef>

namespace gt::numeric::kernels {

// Throws invalid_operation() when any of the `count` values from `values` on is an infinity or
// a NaN.
void check_finite(const long double* values, std::size_t count);

// Clears every floating-point exception flag.
void clear_fp_faults() noexcept;

// Throws the error of the first raised flag among invalid operation, division by zero and
// overflow, in that order; underflow and inexact results pass silently.
void throw_on_fp_faults();

}  // namespace gt::numeric::kernels
