// Arithmetic faults of the numerical kernels as a value: the floating-point exception flags that
// end a computation (invalid operation, division by zero, overflow), read in that order of
// priority, and the test of data for infinities and NaNs. The kernels return a fault in their
// results; the stages that call them turn it into the run-time error that ends the run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gt::numeric::kernels {

// The fault that ended a computation; None when it ran to its end. Underflow and inexact
// results are no fault.
enum class Fault : uint8_t { None, InvalidOperation, DivisionByZero, Overflow };

// Whether every one of the `count` values from `values` on is finite (no infinity, no NaN).
bool all_finite(const long double* values, std::size_t count) noexcept;

// Clears every floating-point exception flag.
void clear_fp_faults() noexcept;

// The fault of the first raised flag among invalid operation, division by zero and overflow, in
// that order; None when none of them is raised.
Fault raised_fault() noexcept;

}  // namespace gt::numeric::kernels
