// The portable twins of the x87 loops of the solver's reduction over rows held as pairs
// (x87/pair_rows.h), built in every build: the solver runs them where the build has no assembly,
// and the loops' tests run the assembly against them. Each new value is formed as u = pivot-row
// pair, product = mult * u, value = row pair - product, then tested against the row's greatest
// magnitude (pivot_rule.h) and the pair range, row by row, before the column is stored.
#include <cstdint>

#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "numeric/kernels/x87/pair_rows.h"

namespace gt::numeric::kernels::portable {

namespace {

using pair_storage::kBeyond;
using pair_storage::kLeast;

// Folds the magnitude of `value`, met at column `col`, into a row's search; false when the value
// leaves the pair range (the search then already counts it, as the assembly's does). The upper
// bound is tested only when the greatest magnitude changes: every magnitude below the running
// greatest one is below kBeyond too.
inline bool take(long double value, uint32_t col, long double& max, uint32_t& maxcol) {
  const long double m = __builtin_fabsl(value);
  if (outranks(m, max)) {
    max = m;
    maxcol = col;
    if (!(m < kBeyond)) return false;
  }
  return m >= kLeast || m == 0.0L;
}

}  // namespace

uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1, uint32_t col,
                   uint32_t end, long double mult0, long double mult1, long double& max0,
                   long double& max1, uint32_t& maxcol0, uint32_t& maxcol1) {
  using pair_storage::load;
  using pair_storage::store;
  for (; col < end; ++col) {
    const long double u = load(rowk + col);
    const long double prod0 = mult0 * u;
    const long double v0 = load(row0 + col) - prod0;
    const long double prod1 = mult1 * u;
    const long double v1 = load(row1 + col) - prod1;
    if (!take(v0, col, max0, maxcol0)) break;
    if (!take(v1, col, max1, maxcol1)) break;
    store(row0 + col, v0);
    store(row1 + col, v1);
  }
  return col;
}

// With the pivot bounded no value reaches kBeyond, so the two-row loop's test of that bound
// never fails: the same operations and the same results.
uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                           uint32_t col, uint32_t end, long double mult0, long double mult1,
                           long double& max0, long double& max1, uint32_t& maxcol0,
                           uint32_t& maxcol1) {
  return pair_rows(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
}

uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                            long double* row2, uint32_t col, uint32_t end, const long double* mult,
                            long double* max, uint32_t* maxcol) {
  using pair_storage::load;
  using pair_storage::store;
  for (; col < end; ++col) {
    const long double u = load(rowk + col);
    const long double prod0 = mult[0] * u;
    const long double v0 = load(row0 + col) - prod0;
    const long double prod1 = mult[1] * u;
    const long double v1 = load(row1 + col) - prod1;
    const long double prod2 = mult[2] * u;
    const long double v2 = load(row2 + col) - prod2;
    if (!take(v0, col, max[0], maxcol[0])) break;
    if (!take(v1, col, max[1], maxcol[1])) break;
    if (!take(v2, col, max[2], maxcol[2])) break;
    store(row0 + col, v0);
    store(row1 + col, v1);
    store(row2 + col, v2);
  }
  return col;
}

}  // namespace gt::numeric::kernels::portable
