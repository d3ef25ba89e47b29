#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "numeric/fp_faults.h"
#include "numeric/numeric.h"
#include "text/run_error.h"

namespace gt {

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
  if (std::isinf(x)) throw invalid_operation();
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

void mdtgen(int32_t n, int32_t rowwidth, long double* a, int32_t* pivots, int32_t& term) {
  if (n < 1 || rowwidth < 1) {
    term = 3;
    return;
  }
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<long double[]> norm(new long double[un]);
  bool singular = false;

  for (std::size_t i = 0; i < un; ++i) {
    pivots[i] = static_cast<int32_t>(i + 1);
    const long double* row = a + i * w;
    long double s = 0.0L;
    for (std::size_t j = 0; j < un; ++j) s = s + std::fabs(row[j]);
    norm[i] = s;
    if (s == 0.0L) singular = true;
  }

  for (std::size_t k = 0; k < un; ++k) {
    // Scaled partial pivoting: the row whose entry is largest relative to its norm; ties go to
    // the lowest row, and a zero quotient never qualifies.
    long double best = 0.0L;
    std::size_t p = k;
    for (std::size_t i = k; i < un; ++i) {
      if (norm[i] == 0.0L) continue;
      const long double q = std::fabs(a[i * w + k]) / norm[i];
      if (q > best) {
        best = q;
        p = i;
      }
    }
    if (best == 0.0L) {
      singular = true;
      continue;
    }
    long double* rowk = a + k * w;
    if (p != k) {
      long double* rowp = a + p * w;
      for (std::size_t j = 0; j < un; ++j) {
        const long double t = rowp[j];
        rowp[j] = rowk[j];
        rowk[j] = t;
      }
      pivots[k] = static_cast<int32_t>(p + 1);
      norm[p] = norm[k];
    }
    const long double pivot = rowk[k];
    for (std::size_t i = k + 1; i < un; ++i) {
      long double* row = a + i * w;
      const long double m = row[k] / pivot;
      row[k] = m;
      if (m == 0.0L) continue;
      for (std::size_t j = k + 1; j < un; ++j) {
        const long double product = m * rowk[j];
        row[j] = row[j] - product;
      }
    }
  }
  term = singular ? 4 : 1;
}

void detgen(int32_t n, int32_t rowwidth, const long double* a, long double& f, int32_t& k,
            int32_t& term) {
  if (n < 1 || rowwidth < 1) {
    term = 3;
    return;
  }
  const ScaleBounds& b = scale_bounds();
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t w = static_cast<std::size_t>(rowwidth);
  std::unique_ptr<int32_t[]> record(new int32_t[un]);
  std::unique_ptr<long double[]> work(new long double[un * un]);
  for (std::size_t i = 0; i < un; ++i)
    std::memcpy(&work[i * un], a + i * w, un * sizeof(long double));

  // A fault of the factorisation ends the run here, before the scaling below meets its result.
  int32_t t = 0;
  clear_fp_faults();
  mdtgen(n, n, work.get(), record.get(), t);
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

}  // namespace gt
