// The one place where the kernels choose their x87 assembly: kAssembly is true unless the build
// asks for the portable kernels (CMake option GT_PORTABLE_KERNELS, which also leaves the
// assembly's sources out), and then the solver's reduction over rows held as pairs runs through
// the loops below instead of its portable two-row C++ loop (complete_pivoting_pairs.cpp). Both
// give the same bits; the portable build's run of the whole test suite proves it.
#pragma once

#include <cstdint>

namespace gt::numeric::kernels::x87 {

#ifdef GT_PORTABLE_KERNELS
inline constexpr bool kAssembly = false;
#else
inline constexpr bool kAssembly = true;
#endif

// The two-row loop of the reduction over rows held as pairs (complete_pivoting_steps.h), columns
// col..end-1 of rows row0 and row1 with pivot row rowk, on the x87 stack throughout: the bound
// pair_storage::kLeast, both multipliers and both running greatest magnitudes stay in
// registers, and each pair goes in and out through 64-bit loads and stores. Returns the first
// column it did not store: end, or the column where a value of either row left the pair range
// (max and maxcol may then already count that column's value, as the plain search would). The
// operations and their order are those of the portable C++ loop.
uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1, uint32_t col,
                   uint32_t end, long double mult0, long double mult1, long double& max0,
                   long double& max1, uint32_t& maxcol0, uint32_t& maxcol1);

// The same loop for a step whose pivot is not zero and below kBeyond / 2 in magnitude, which
// makes its tests on the integer bits of each value rounded to double and compares extended
// values only in the few cases that those cannot decide.
uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                           uint32_t col, uint32_t end, long double mult0, long double mult1,
                           long double& max0, long double& max1, uint32_t& maxcol0,
                           uint32_t& maxcol1);

// The bounded loop over three rows at once (mult, max and maxcol hold three entries each), which
// joins each pair of the pivot row once for the three rows. All three new values of a column are
// tested before any is stored, so the column it returns is left as it was in all three rows;
// each row's operations are those of the two-row loops, in the same order. The build that has
// the assembly reduces the rows of a bounded step three at a time, and a last one or two rows
// with the two-row loops.
uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                            long double* row2, uint32_t col, uint32_t end, const long double* mult,
                            long double* max, uint32_t* maxcol);

}  // namespace gt::numeric::kernels::x87
