// A row-major matrix of extended reals, the storage of the run's augmented matrices, created
// as zeros whose pages are first touched when their values are written (zeroed_array.h).
// Invariant: data holds rows * cols elements; row r starts r * cols elements after data.data().
#pragma once

#include <cstddef>
#include <cstdint>

#include "runstate/zeroed_array.h"

namespace gt::runstate {

struct Matrix {
  uint32_t rows = 0;
  uint32_t cols = 0;
  ZeroedArray<long double> data;

  void assign(uint32_t r, uint32_t c) {  // r x c zeros
    data.assign_zeros(static_cast<std::size_t>(r) * c);
    rows = r;
    cols = c;
  }
  long double* row(uint32_t r) { return data.data() + static_cast<std::size_t>(r) * cols; }
  const long double* row(uint32_t r) const {
    return data.data() + static_cast<std::size_t>(r) * cols;
  }
  long double& at(uint32_t r, uint32_t c) { return row(r)[c]; }
  long double at(uint32_t r, uint32_t c) const { return row(r)[c]; }
};

}  // namespace gt::runstate
