// The elimination with complete pivoting in the solver's compact storage: the same solving as
// solve_complete_pivoting (kernels.h), bit for bit, on a working matrix that the solver builds
// itself, on its threads, in a work block given by the caller: n rows of n + 1 records of 12
// bytes (pair_storage::compact), each row holding compact pairs or, once one of its values has
// left their window, 80-bit values. A row turns alone, for the rest of the solving; the others
// stay in pairs. Read from the loaded matrix, which is left unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extended/extended.h"
#include "numeric/kernels/kernels.h"

namespace gt::numeric::kernels {

// Bytes of the work block for order n: n rows of n + 1 records of 12 bytes, each row rounded up
// to 16 bytes. At most 16 n (n + 1), the bytes of n (n + 1) 16-byte slots. Saturates at
// UINT64_MAX.
uint64_t solver_work_bytes(uint32_t n);

// Solves the n equations of the packed `loaded` (n rows, `stride` >= n + 1 values apart;
// coefficients in columns 0..n-1, right-hand sides in column n), as solve_complete_pivoting does
// on their 80-bit values, with the working matrix in `work` (solver_work_bytes(n) bytes, 16-byte
// aligned, its contents anything). Fills c and x as solve_complete_pivoting does. When
// `final_ab` is not null, the final matrix (the one that solve_complete_pivoting leaves in its
// ab) is written there in 80-bit form, rows `final_stride` values apart, with or without a
// fault. extended_from_step is the first step that ran with some row in 80-bit form. Clears the
// floating-point flags first. setup.tuning.pair_storage off holds every row in 80-bit form from
// the start.
Solved solve_compact(uint32_t n, const extended::Packed* loaded, std::size_t stride, void* work,
                     long double* c, long double* x, const KernelSetup& setup = {},
                     long double* final_ab = nullptr, std::size_t final_stride = 0);

}  // namespace gt::numeric::kernels
