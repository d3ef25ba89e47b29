// The inner loops of the solver's reduction over rows held as pairs (complete_pivoting_steps.h),
// and the one place where the build's switch picks their form. Every loop has the same
// declaration in two namespaces, in every build: `portable`, plain C++ that is always built
// (complete_pivoting_pair_loops.cpp), and `x87`, the assembly (x87/pair_rows.cpp), built unless
// the CMake option GT_PORTABLE_KERNELS leaves it out. The solver calls the loops of `chosen`
// only: the assembly where the build has it, else the portable twins. Both forms do the same
// operations in the same order and give the same bits; the loops' tests run one against the
// other, and the portable build runs the whole suite on the twins. Each loop comes for the pairs
// of doubles in 16-byte slots and, overloaded, for the compact pairs in 12-byte records
// (pair_storage::compact), with their own window.
#pragma once

#include <cstdint>

#include "numeric/kernels/pair_storage.h"

namespace gt::numeric::kernels {

// A record of the compact storage.
using Record = pair_storage::compact::Record;

namespace x87 {

#ifdef GT_PORTABLE_KERNELS
inline constexpr bool kAssembly = false;
#else
inline constexpr bool kAssembly = true;
#endif

}  // namespace x87

namespace portable {

// The two-row loop: columns col..end-1 of rows row0 and row1 with pivot row rowk, each new value
// tested in its register before it is stored. Returns the first column it did not store: end,
// or the column where a value of either row left the pair range (max and maxcol may then
// already count that column's value of row 0, and of row 1 when row 0's fits, as the plain
// search would).
uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1, uint32_t col,
                   uint32_t end, long double mult0, long double mult1, long double& max0,
                   long double& max1, uint32_t& maxcol0, uint32_t& maxcol1);

// The same loop for a step whose pivot is not zero and below kBeyond / 2 in magnitude, so that
// no new value can reach kBeyond (the assembly makes its tests on the integer bits of each value
// rounded to double).
uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                           uint32_t col, uint32_t end, long double mult0, long double mult1,
                           long double& max0, long double& max1, uint32_t& maxcol0,
                           uint32_t& maxcol1);

// The bounded loop over three rows at once (mult, max and maxcol hold three entries each), which
// joins each pair of the pivot row once for the three rows. All three new values of a column are
// tested, in row order, before any is stored, so the column it returns is left as it was in all
// three rows; each row's operations are those of the two-row loops, in the same order.
uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                            long double* row2, uint32_t col, uint32_t end, const long double* mult,
                            long double* max, uint32_t* maxcol);

// The same three loops over rows of compact records (pair_storage::compact), with its window.
uint32_t pair_rows(const Record* rowk, Record* row0, Record* row1, uint32_t col, uint32_t end,
                   long double mult0, long double mult1, long double& max0, long double& max1,
                   uint32_t& maxcol0, uint32_t& maxcol1);
uint32_t pair_rows_bounded(const Record* rowk, Record* row0, Record* row1, uint32_t col,
                           uint32_t end, long double mult0, long double mult1, long double& max0,
                           long double& max1, uint32_t& maxcol0, uint32_t& maxcol1);
uint32_t three_rows_bounded(const Record* rowk, Record* row0, Record* row1, Record* row2,
                            uint32_t col, uint32_t end, const long double* mult, long double* max,
                            uint32_t* maxcol);

}  // namespace portable

// The same loops in x87 assembly, with the contracts above: the bounds, the multipliers and the
// running greatest magnitudes stay on the register stack, each pair goes in and out through
// 64-bit loads and stores.
namespace x87 {

uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1, uint32_t col,
                   uint32_t end, long double mult0, long double mult1, long double& max0,
                   long double& max1, uint32_t& maxcol0, uint32_t& maxcol1);

uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                           uint32_t col, uint32_t end, long double mult0, long double mult1,
                           long double& max0, long double& max1, uint32_t& maxcol0,
                           uint32_t& maxcol1);

uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                            long double* row2, uint32_t col, uint32_t end, const long double* mult,
                            long double* max, uint32_t* maxcol);

// The same three loops over rows of compact records (pair_storage::compact), with its window.
uint32_t pair_rows(const Record* rowk, Record* row0, Record* row1, uint32_t col, uint32_t end,
                   long double mult0, long double mult1, long double& max0, long double& max1,
                   uint32_t& maxcol0, uint32_t& maxcol1);
uint32_t pair_rows_bounded(const Record* rowk, Record* row0, Record* row1, uint32_t col,
                           uint32_t end, long double mult0, long double mult1, long double& max0,
                           long double& max1, uint32_t& maxcol0, uint32_t& maxcol1);
uint32_t three_rows_bounded(const Record* rowk, Record* row0, Record* row1, Record* row2,
                            uint32_t col, uint32_t end, const long double* mult, long double* max,
                            uint32_t* maxcol);

}  // namespace x87

// The loops the solver runs.
namespace chosen {

inline uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1,
                          uint32_t col, uint32_t end, long double mult0, long double mult1,
                          long double& max0, long double& max1, uint32_t& maxcol0,
                          uint32_t& maxcol1) {
  if constexpr (x87::kAssembly)
    return x87::pair_rows(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
  else
    return portable::pair_rows(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0,
                               maxcol1);
}

inline uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                                  uint32_t col, uint32_t end, long double mult0, long double mult1,
                                  long double& max0, long double& max1, uint32_t& maxcol0,
                                  uint32_t& maxcol1) {
  if constexpr (x87::kAssembly)
    return x87::pair_rows_bounded(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0,
                                  maxcol1);
  else
    return portable::pair_rows_bounded(rowk, row0, row1, col, end, mult0, mult1, max0, max1,
                                       maxcol0, maxcol1);
}

inline uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                                   long double* row2, uint32_t col, uint32_t end,
                                   const long double* mult, long double* max, uint32_t* maxcol) {
  if constexpr (x87::kAssembly)
    return x87::three_rows_bounded(rowk, row0, row1, row2, col, end, mult, max, maxcol);
  else
    return portable::three_rows_bounded(rowk, row0, row1, row2, col, end, mult, max, maxcol);
}

inline uint32_t pair_rows(const Record* rowk, Record* row0, Record* row1, uint32_t col,
                          uint32_t end, long double mult0, long double mult1, long double& max0,
                          long double& max1, uint32_t& maxcol0, uint32_t& maxcol1) {
  if constexpr (x87::kAssembly)
    return x87::pair_rows(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
  else
    return portable::pair_rows(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0,
                               maxcol1);
}

inline uint32_t pair_rows_bounded(const Record* rowk, Record* row0, Record* row1, uint32_t col,
                                  uint32_t end, long double mult0, long double mult1,
                                  long double& max0, long double& max1, uint32_t& maxcol0,
                                  uint32_t& maxcol1) {
  if constexpr (x87::kAssembly)
    return x87::pair_rows_bounded(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0,
                                  maxcol1);
  else
    return portable::pair_rows_bounded(rowk, row0, row1, col, end, mult0, mult1, max0, max1,
                                       maxcol0, maxcol1);
}

inline uint32_t three_rows_bounded(const Record* rowk, Record* row0, Record* row1, Record* row2,
                                   uint32_t col, uint32_t end, const long double* mult,
                                   long double* max, uint32_t* maxcol) {
  if constexpr (x87::kAssembly)
    return x87::three_rows_bounded(rowk, row0, row1, row2, col, end, mult, max, maxcol);
  else
    return portable::three_rows_bounded(rowk, row0, row1, row2, col, end, mult, max, maxcol);
}

}  // namespace chosen

}  // namespace gt::numeric::kernels
