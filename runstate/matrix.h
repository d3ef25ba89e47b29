// A row-major matrix of extended reals that owns its storage: the run's augmented matrices. It
// is created as rows x cols zeros whose pages are first touched when their values are written
// (zeroed_array.h), moves without copying, and is copied only on request (copy()).
// Invariant: size() == rows() * cols(); row r starts r * cols() values after data(). A default
// or moved-from matrix is 0 x 0.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "runstate/zeroed_array.h"

namespace gt::runstate {

class Matrix {
 public:
  Matrix() = default;
  // rows x cols zeros; throws std::bad_alloc when the memory is not there.
  Matrix(uint32_t rows, uint32_t cols)
      : rows_(rows), cols_(cols), values_(static_cast<std::size_t>(rows) * cols) {}

  Matrix(Matrix&& other) noexcept
      : rows_(std::exchange(other.rows_, 0)),
        cols_(std::exchange(other.cols_, 0)),
        values_(std::move(other.values_)) {}
  Matrix& operator=(Matrix&& other) noexcept {
    std::swap(rows_, other.rows_);
    std::swap(cols_, other.cols_);
    std::swap(values_, other.values_);
    return *this;
  }
  // A matrix of a large system is copied only where a copy is meant (copy()).
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;

  // Every value copied bit for bit into storage of its own; throws std::bad_alloc.
  Matrix copy() const {
    Matrix m;
    m.values_ = values_;
    m.rows_ = rows_;
    m.cols_ = cols_;
    return m;
  }

  uint32_t rows() const { return rows_; }
  uint32_t cols() const { return cols_; }
  std::size_t size() const { return values_.size(); }

  long double* data() { return values_.data(); }
  const long double* data() const { return values_.data(); }
  std::span<long double> values() { return {values_.data(), values_.size()}; }
  std::span<const long double> values() const { return {values_.data(), values_.size()}; }

  long double* row(uint32_t r) { return values_.data() + static_cast<std::size_t>(r) * cols_; }
  const long double* row(uint32_t r) const {
    return values_.data() + static_cast<std::size_t>(r) * cols_;
  }
  long double& at(uint32_t r, uint32_t c) {
    assert(r < rows_ && c < cols_);
    return row(r)[c];
  }
  long double at(uint32_t r, uint32_t c) const {
    assert(r < rows_ && c < cols_);
    return row(r)[c];
  }

  // Bytes that the values of a rows x cols matrix take; saturates at UINT64_MAX.
  static uint64_t bytes(uint64_t rows, uint64_t cols) {
    const unsigned __int128 total =
        static_cast<unsigned __int128>(rows) * cols * sizeof(long double);
    return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
  }

 private:
  uint32_t rows_ = 0;
  uint32_t cols_ = 0;
  ZeroedArray<long double> values_;
};

}  // namespace gt::runstate
