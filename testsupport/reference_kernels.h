// The plain reference kernels of the numeric tests: literal renderings of the eliminations, in
// the order of operations of their definition, that the optimised kernels must match to the bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace gt::testsupport {

// A literal rendering of the elimination: a separate search before each step; a block of
// zeros exchanges nothing.
inline void reference_solve(uint32_t n, std::vector<long double>& ab, std::vector<long double>& c,
                            std::vector<long double>& x) {
  const std::size_t w = n + 1;
  for (uint32_t p = 0; p < n; ++p) c[p] = p;
  uint32_t U = 0, V = 0;
  for (uint32_t k = 0; k + 1 < n; ++k) {
    long double W = 0;
    for (uint32_t r = k; r < n; ++r)
      for (uint32_t s = k; s < n; ++s)
        if (std::fabs(ab[r * w + s]) > W) {
          U = r;
          V = s;
          W = std::fabs(ab[r * w + s]);
        }
    if (W == 0) U = V = k;
    if (U != k)
      for (uint32_t s = k; s <= n; ++s) std::swap(ab[U * w + s], ab[k * w + s]);
    if (V != k) {
      for (uint32_t r = 0; r < n; ++r) std::swap(ab[r * w + V], ab[r * w + k]);
      std::swap(c[V], c[k]);
    }
    for (uint32_t r = k + 1; r < n; ++r) {
      const long double P = ab[r * w + k] / ab[k * w + k];
      for (uint32_t s = k + 1; s <= n; ++s) {
        const long double prod = P * ab[k * w + s];
        ab[r * w + s] = ab[r * w + s] - prod;
      }
    }
  }
  for (uint32_t r = n; r-- > 0;) {
    long double P = ab[r * w + n];
    for (uint32_t s = r + 1; s < n; ++s) {
      const long double prod = ab[r * w + s] * x[static_cast<uint32_t>(c[s])];
      P = P - prod;
    }
    x[static_cast<uint32_t>(c[r])] = P / ab[r * w + r];
  }
}

// The factorisation with scaled partial pivoting of the n x n matrix `a` (row-major, width n),
// step by step and unblocked, as the plain algorithm reads: the factors in `a`, the rows
// exchanged in `piv` (from 1) and the verdict in `term` (1 done, 4 singular).
inline void reference_mdtgen(int32_t n, std::vector<long double>& a, std::vector<int32_t>& piv,
                             int32_t& term) {
  const std::size_t un = n;
  std::vector<long double> norm(un);
  bool singular = false;
  for (std::size_t i = 0; i < un; ++i) {
    piv[i] = static_cast<int32_t>(i + 1);
    long double s = 0;
    for (std::size_t j = 0; j < un; ++j) s = s + std::fabs(a[i * un + j]);
    norm[i] = s;
    if (s == 0) singular = true;
  }
  for (std::size_t k = 0; k < un; ++k) {
    long double best = 0;
    std::size_t p = k;
    for (std::size_t i = k; i < un; ++i) {
      if (norm[i] == 0) continue;
      const long double q = std::fabs(a[i * un + k]) / norm[i];
      if (q > best) {
        best = q;
        p = i;
      }
    }
    if (best == 0) {
      singular = true;
      continue;
    }
    if (p != k) {
      for (std::size_t j = 0; j < un; ++j) std::swap(a[p * un + j], a[k * un + j]);
      piv[k] = static_cast<int32_t>(p + 1);
      norm[p] = norm[k];
    }
    for (std::size_t i = k + 1; i < un; ++i) {
      const long double m = a[i * un + k] / a[k * un + k];
      a[i * un + k] = m;
      if (m == 0) continue;
      for (std::size_t j = k + 1; j < un; ++j) {
        const long double prod = m * a[k * un + j];
        a[i * un + j] = a[i * un + j] - prod;
      }
    }
  }
  term = singular ? 4 : 1;
}

}  // namespace gt::testsupport
