// detgen: the determinant of a matrix as f * 8^k from its LU factorisation (mdtgen), the
// product of the pivots kept within the extended range by powers of 8; and intpower, which
// composes it. detgen factorises a compact copy and leaves its matrix unchanged;
// detgen_in_place factorises the matrix where it stands (the gate's working block) and leaves it
// as mdtgen does; detgen_in_place_records does the same on 12-byte records (compact_detgen.h).
// All give the same result, bit for bit.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "extended/extended.h"
#include "numeric/kernels/compact_detgen.h"
#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/lu_panel.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/value_records.h"
#include "workpool/work_pool.h"

namespace gt::numeric::kernels {

using workpool::run_chunks;

namespace {

// The bounds of the scaled determinant, taken from their stored bytes so that they are the very
// same extended values on every compiler.
constexpr unsigned char kOgxBytes[extended::kBytes] = {0x33, 0x9E, 0xDF, 0xF9, 0x33,
                                                       0xF3, 0x04, 0xB5, 0xE0, 0x1F};
constexpr unsigned char kBgxBytes[extended::kBytes] = {0x6C, 0x77, 0x75, 0x5C, 0x46,
                                                       0x26, 0x9B, 0xEA, 0xFE, 0x5F};
constexpr unsigned char kMaxExpxBytes[4] = {0xB4, 0x0A, 0x00, 0x00};

struct ScaleBounds {
  long double OGX;
  long double BGX;
  int32_t MAXEXPX;
  long double step;  // 8^MAXEXPX, a power of two
};

const ScaleBounds& scale_bounds() {
  static const ScaleBounds bounds = [] {
    ScaleBounds b{};
    long double x = 0.0L;
    std::memcpy(&x, kOgxBytes, sizeof kOgxBytes);
    b.OGX = x;
    x = 0.0L;
    std::memcpy(&x, kBgxBytes, sizeof kBgxBytes);
    b.BGX = x;
    uint32_t e = 0;
    for (int i = 3; i >= 0; --i) e = (e << 8) | kMaxExpxBytes[i];
    b.MAXEXPX = static_cast<int32_t>(e);
    b.step = intpower(8.0L, b.MAXEXPX);
    return b;
  }();
  return bounds;
}

// Brings a non-zero x between OGX and BGX in magnitude, counting the scalings in k. An infinite
// value would never come into range (it can only stem from non-finite input): false, untouched.
bool bring_into_range(long double& x, int32_t& k, const ScaleBounds& b) {
  if (std::isinf(x)) return false;
  while (x != 0.0L && std::fabs(x) < b.OGX) {
    x = x * b.step;
    k -= b.MAXEXPX;
  }
  while (std::fabs(x) > b.BGX) {
    x = x / b.step;
    k += b.MAXEXPX;
  }
  return true;
}

}  // namespace

using lu_panel::kMaxPanel;
using lu_panel::Mask;

uint64_t detgen_work_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide rows = n;
  const wide real = sizeof(long double);
  const wide record = rows * sizeof(int32_t);
  // The row norms, two panels' masks (the look-ahead builds the next while the last is read) and
  // the packed panel rows.
  const wide factorisation =
      rows * (real + 2 * sizeof(Mask)) + (rows + 1) / 2 * 2 * kMaxPanel * real;
  const wide total = record + factorisation;
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

Determinant detgen(int32_t n, int32_t rowwidth, const long double* a, const KernelSetup& setup) {
  if (n < 1 || rowwidth < 1) return detgen_in_place(n, rowwidth, nullptr, setup);
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<long double[]> work(new long double[un * un]);
  if (setup.advise_storage != nullptr)
    setup.advise_storage(work.get(), un * un * sizeof(long double));
  // The copy shared by rows from the threshold on, so that the pages of the work storage are
  // first touched, and filled, by every thread.
  const uint32_t threads = un >= std::max<uint32_t>(setup.tuning.parallel_threshold, 1)
                               ? step_threads(setup.tuning, setup.processors)
                               : 1;
  const uint32_t chunks = static_cast<uint32_t>(std::min<std::size_t>(un, threads));
  long double* copy = work.get();
  run_chunks(chunks, threads, [&](uint32_t chunk) {
    const std::size_t i0 = un * chunk / chunks, i1 = un * (chunk + 1) / chunks;
    for (std::size_t i = i0; i < i1; ++i)
      std::memcpy(copy + i * un, a + i * w, un * sizeof(long double));
  });
  return detgen_in_place(n, n, work.get(), setup);
}

namespace {

// The scaled product of the pivots of a finished factorisation (term t, the interchange record,
// `pivot(d)` the d-th diagonal entry), into `result`.
template <class Pivot>
Determinant scale_pivots(Determinant result, int32_t t, std::size_t un, const int32_t* record,
                         Pivot pivot) {
  const ScaleBounds& b = scale_bounds();
  result.term = kTermDone;
  if (t != kTermDone) return result;  // singular: f = 0, k = 0
  long double ff = 1.0L;
  int32_t kk = 0;
  for (std::size_t d = 0; d < un && ff != 0.0L; ++d) {
    long double x = pivot(d);
    if (!bring_into_range(x, kk, b)) {
      result.fault = Fault::InvalidOperation;
      return result;
    }
    ff = ff * x;
    if (record[d] != static_cast<int32_t>(d + 1)) ff = -ff;
    if (!bring_into_range(ff, kk, b)) {
      result.fault = Fault::InvalidOperation;
      return result;
    }
  }
  result.f = ff;
  result.k = kk;
  return result;
}

// The determinant of `a` (element type Element) factorised in place by `factorise`.
template <class Element, class Factorise, class Pivot>
Determinant determinant_in_place(int32_t n, int32_t rowwidth, Element* a, const KernelSetup& setup,
                                 Factorise factorise, Pivot pivot) {
  assert(extended::arithmetic_is_set());
  Determinant result;
  if (n < 1 || rowwidth < 1) {
    result.term = kTermNoOrder;
    return result;
  }
  scale_bounds();  // made before the factorisation, whose flags are read below
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<int32_t[]> record(new int32_t[un]);

  // A fault of the factorisation ends the computation here, before the scaling below meets its
  // result.
  clear_fp_faults();
  const int32_t t = factorise(n, rowwidth, a, record.get(), setup);
  result.fault = raised_fault();
  if (result.fault != Fault::None) return result;
  return scale_pivots(result, t, un, record.get(),
                      [&](std::size_t d) { return pivot(a + d * w + d); });
}

}  // namespace

Determinant detgen_in_place(int32_t n, int32_t rowwidth, long double* a, const KernelSetup& setup) {
  return determinant_in_place(
      n, rowwidth, a, setup,
      [](int32_t n_, int32_t w_, long double* a_, int32_t* p, const KernelSetup& s) {
        return mdtgen(n_, w_, a_, p, s);
      },
      [](const long double* x) { return *x; });
}

Determinant detgen_in_place_records(int32_t n, int32_t rowwidth, pair_storage::compact::Record* a,
                                    const KernelSetup& setup) {
  return determinant_in_place(
      n, rowwidth, a, setup,
      [](int32_t n_, int32_t w_, pair_storage::compact::Record* a_, int32_t* p,
         const KernelSetup& s) { return mdtgen_records(n_, w_, a_, p, s); },
      [](const pair_storage::compact::Record* x) { return records::get(x); });
}

long double intpower(long double base, int32_t exponent) {
  if (base == 0.0L && exponent == 0) return 1.0L;
  if (exponent < 0) base = 1.0L / base;
  int64_t e = exponent < 0 ? -static_cast<int64_t>(exponent) : exponent;
  long double result = 1.0L;
  while (e > 0) {
    while ((e & 1) == 0) {
      e >>= 1;
      base = base * base;
    }
    e -= 1;
    result = result * base;
  }
  return result;
}
}  // namespace gt::numeric::kernels
