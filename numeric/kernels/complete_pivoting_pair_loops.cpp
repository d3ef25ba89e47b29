// The portable twins of the x87 loops of the solver's reduction over rows held as pairs
// (x87/pair_rows.h), built in every build: the solver runs them where the build has no assembly,
// and the loops' tests run the assembly against them. Each new value is formed as u = pivot-row
// pair, product = mult * u, value = row pair - product, then tested against the row's greatest
// magnitude (pivot_rule.h) and the pair range, row by row, before the column is stored. One
// template serves both storages: the pairs of doubles in 16-byte slots and the compact records.
#include <cstdint>

#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/pivot_rule.h"
#include "numeric/kernels/x87/pair_rows.h"

namespace gt::numeric::kernels::portable {

namespace {

// The pairs of doubles in 16-byte slots.
struct Wide {
  using Slot = long double;
  static constexpr long double kLeast = pair_storage::kLeast;
  static constexpr long double kBeyond = pair_storage::kBeyond;
  static long double load(const Slot* s) { return pair_storage::load(s); }
  static void store(Slot* s, long double x) { pair_storage::store(s, x); }
};

// The compact pairs in 12-byte records.
struct Compact {
  using Slot = pair_storage::compact::Record;
  static constexpr long double kLeast = pair_storage::compact::kLeast;
  static constexpr long double kBeyond = pair_storage::compact::kBeyond;
  static long double load(const Slot* s) { return pair_storage::compact::load(s); }
  static void store(Slot* s, long double x) { pair_storage::compact::store(s, x); }
};

// Folds the magnitude of `value`, met at column `col`, into a row's search; false when the value
// leaves the pair range (the search then already counts it, as the assembly's does). The upper
// bound is tested only when the greatest magnitude changes: every magnitude below the running
// greatest one is below kBeyond too.
template <class F>
bool take(long double value, uint32_t col, long double& max, uint32_t& maxcol) {
  const long double m = __builtin_fabsl(value);
  if (outranks(m, max)) {
    max = m;
    maxcol = col;
    if (!(m < F::kBeyond)) return false;
  }
  return m >= F::kLeast || m == 0.0L;
}

template <class F>
uint32_t two_rows(const typename F::Slot* rowk, typename F::Slot* row0, typename F::Slot* row1,
                  uint32_t col, uint32_t end, long double mult0, long double mult1,
                  long double& max0, long double& max1, uint32_t& maxcol0, uint32_t& maxcol1) {
  for (; col < end; ++col) {
    const long double u = F::load(rowk + col);
    const long double prod0 = mult0 * u;
    const long double v0 = F::load(row0 + col) - prod0;
    const long double prod1 = mult1 * u;
    const long double v1 = F::load(row1 + col) - prod1;
    if (!take<F>(v0, col, max0, maxcol0)) break;
    if (!take<F>(v1, col, max1, maxcol1)) break;
    F::store(row0 + col, v0);
    F::store(row1 + col, v1);
  }
  return col;
}

template <class F>
uint32_t three_rows(const typename F::Slot* rowk, typename F::Slot* row0, typename F::Slot* row1,
                    typename F::Slot* row2, uint32_t col, uint32_t end, const long double* mult,
                    long double* max, uint32_t* maxcol) {
  for (; col < end; ++col) {
    const long double u = F::load(rowk + col);
    const long double prod0 = mult[0] * u;
    const long double v0 = F::load(row0 + col) - prod0;
    const long double prod1 = mult[1] * u;
    const long double v1 = F::load(row1 + col) - prod1;
    const long double prod2 = mult[2] * u;
    const long double v2 = F::load(row2 + col) - prod2;
    if (!take<F>(v0, col, max[0], maxcol[0])) break;
    if (!take<F>(v1, col, max[1], maxcol[1])) break;
    if (!take<F>(v2, col, max[2], maxcol[2])) break;
    F::store(row0 + col, v0);
    F::store(row1 + col, v1);
    F::store(row2 + col, v2);
  }
  return col;
}

}  // namespace

uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1, uint32_t col,
                   uint32_t end, long double mult0, long double mult1, long double& max0,
                   long double& max1, uint32_t& maxcol0, uint32_t& maxcol1) {
  return two_rows<Wide>(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
}

// With the pivot bounded no value reaches kBeyond, so the two-row loop's test of that bound
// never fails: the same operations and the same results.
uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                           uint32_t col, uint32_t end, long double mult0, long double mult1,
                           long double& max0, long double& max1, uint32_t& maxcol0,
                           uint32_t& maxcol1) {
  return two_rows<Wide>(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
}

uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                            long double* row2, uint32_t col, uint32_t end, const long double* mult,
                            long double* max, uint32_t* maxcol) {
  return three_rows<Wide>(rowk, row0, row1, row2, col, end, mult, max, maxcol);
}

uint32_t pair_rows(const Record* rowk, Record* row0, Record* row1, uint32_t col, uint32_t end,
                   long double mult0, long double mult1, long double& max0, long double& max1,
                   uint32_t& maxcol0, uint32_t& maxcol1) {
  return two_rows<Compact>(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
}

uint32_t pair_rows_bounded(const Record* rowk, Record* row0, Record* row1, uint32_t col,
                           uint32_t end, long double mult0, long double mult1, long double& max0,
                           long double& max1, uint32_t& maxcol0, uint32_t& maxcol1) {
  return two_rows<Compact>(rowk, row0, row1, col, end, mult0, mult1, max0, max1, maxcol0, maxcol1);
}

uint32_t three_rows_bounded(const Record* rowk, Record* row0, Record* row1, Record* row2,
                            uint32_t col, uint32_t end, const long double* mult, long double* max,
                            uint32_t* maxcol) {
  return three_rows<Compact>(rowk, row0, row1, row2, col, end, mult, max, maxcol);
}

}  // namespace gt::numeric::kernels::portable
