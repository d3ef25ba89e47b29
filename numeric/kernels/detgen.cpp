// detgen: the determinant of a matrix as f * 8^k from its LU factorisation (mdtgen), the
// product of the pivots kept within the extended range by powers of 8; and intpower, which
// composes it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/lu_panel.h"
#include "platform/large_pages.h"
#include "text/run_error.h"

namespace gt::numeric::kernels {

namespace {

// The bounds of the scaled determinant, taken from their stored bytes so that they are the very
// same extended values on every compiler.
constexpr unsigned char kOgxBytes[10] = {0x33, 0x9E, 0xDF, 0xF9, 0x33,
                                         0xF3, 0x04, 0xB5, 0xE0, 0x1F};
constexpr unsigned char kBgxBytes[10] = {0x6C, 0x77, 0x75, 0x5C, 0x46,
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

// Brings a non-zero x between OGX and BGX in magnitude, counting the scalings in k.
void bring_into_range(long double& x, int32_t& k, const ScaleBounds& b) {
  // An infinite value would never come into range; it can only stem from non-finite input.
  if (std::isinf(x)) throw text::invalid_operation();
  while (x != 0.0L && std::fabs(x) < b.OGX) {
    x = x * b.step;
    k -= b.MAXEXPX;
  }
  while (std::fabs(x) > b.BGX) {
    x = x / b.step;
    k += b.MAXEXPX;
  }
}

}  // namespace

using lu_panel::kMaxPanel;
using lu_panel::Mask;

uint64_t detgen_work_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide rows = n;
  const wide real = sizeof(long double);
  const wide copy = rows * rows * real + rows * sizeof(int32_t);
  const wide factorisation = rows * (real + sizeof(Mask)) + (rows + 1) / 2 * 2 * kMaxPanel * real;
  const wide total = copy + factorisation;
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

void detgen(int32_t n, int32_t rowwidth, const long double* a, long double& f, int32_t& k,
            int32_t& term, platform::Progress* progress) {
  if (n < 1 || rowwidth < 1) {
    term = 3;
    return;
  }
  const ScaleBounds& b = scale_bounds();
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<int32_t[]> record(new int32_t[un]);
  std::unique_ptr<long double[]> work(new long double[un * un]);
  platform::advise_large_pages(work.get(), un * un * sizeof(long double));
  for (std::size_t i = 0; i < un; ++i)
    std::memcpy(&work[i * un], a + i * w, un * sizeof(long double));

  // A fault of the factorisation ends the run here, before the scaling below meets its result.
  int32_t t = 0;
  clear_fp_faults();
  mdtgen(n, n, work.get(), record.get(), t, progress);
  throw_on_fp_faults();

  if (t != 1) {
    f = 0.0L;
    k = 0;
    term = 1;
    return;
  }
  long double ff = 1.0L;
  int32_t kk = 0;
  for (std::size_t d = 0; d < un && ff != 0.0L; ++d) {
    long double x = work[d * un + d];
    bring_into_range(x, kk, b);
    ff = ff * x;
    if (record[d] != static_cast<int32_t>(d + 1)) ff = -ff;
    bring_into_range(ff, kk, b);
  }
  f = ff;
  k = kk;
  term = 1;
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
