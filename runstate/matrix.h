// The row-major matrices of extended reals that the run owns: the loaded matrix, each value
// packed in its 10 bytes (PackedMatrix), and the working block of 16-byte slots that the gate's
// read-back T and then the solver's AB live in (Matrix). Each is created as rows x cols zeros
// whose pages are first touched when their values are written (zeroed_array.h), moves without
// copying, and is copied only on request (copy()).
// Invariant: size() == rows() * cols(); row r starts r * cols() values after data(). A default
// or moved-from matrix is 0 x 0.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "extended/extended.h"
#include "runstate/zeroed_array.h"

namespace gt::runstate {

// The value that a slot holds, whatever its kind.
inline long double slot_value(long double slot) { return slot; }
inline long double slot_value(const extended::Packed& slot) { return extended::unpack(slot); }

// Slot is long double (a value in its 16-byte slot) or extended::Packed (its 10 bytes).
template <class Slot>
class BasicMatrix {
  static_assert(std::is_same_v<Slot, long double> || std::is_same_v<Slot, extended::Packed>);

 public:
  BasicMatrix() = default;
  // rows x cols zeros; throws std::bad_alloc when the memory is not there.
  BasicMatrix(uint32_t rows, uint32_t cols)
      : rows_(rows), cols_(cols), values_(static_cast<std::size_t>(rows) * cols) {}

  BasicMatrix(BasicMatrix&& other) noexcept
      : rows_(std::exchange(other.rows_, 0)),
        cols_(std::exchange(other.cols_, 0)),
        values_(std::move(other.values_)) {}
  BasicMatrix& operator=(BasicMatrix&& other) noexcept {
    std::swap(rows_, other.rows_);
    std::swap(cols_, other.cols_);
    std::swap(values_, other.values_);
    return *this;
  }
  // A matrix of a large system is copied only where a copy is meant (copy()).
  BasicMatrix(const BasicMatrix&) = delete;
  BasicMatrix& operator=(const BasicMatrix&) = delete;

  // Every value copied bit for bit into storage of its own; throws std::bad_alloc.
  BasicMatrix copy() const {
    BasicMatrix m;
    m.values_ = values_;
    m.rows_ = rows_;
    m.cols_ = cols_;
    return m;
  }

  uint32_t rows() const { return rows_; }
  uint32_t cols() const { return cols_; }
  std::size_t size() const { return values_.size(); }

  Slot* data() { return values_.data(); }
  const Slot* data() const { return values_.data(); }
  std::span<Slot> values() { return {values_.data(), values_.size()}; }
  std::span<const Slot> values() const { return {values_.data(), values_.size()}; }

  Slot* row(uint32_t r) { return values_.data() + static_cast<std::size_t>(r) * cols_; }
  const Slot* row(uint32_t r) const { return values_.data() + static_cast<std::size_t>(r) * cols_; }

  // The value of element (r, c), and its replacement, whatever the slot.
  long double value(uint32_t r, uint32_t c) const {
    assert(r < rows_ && c < cols_);
    return slot_value(row(r)[c]);
  }
  void set(uint32_t r, uint32_t c, long double x) {
    assert(r < rows_ && c < cols_);
    if constexpr (std::is_same_v<Slot, long double>) {
      row(r)[c] = x;
    } else {
      row(r)[c] = extended::pack(x);
    }
  }

  // Element (r, c) in place, where a value has a slot of its own.
  long double& at(uint32_t r, uint32_t c) requires std::is_same_v<Slot, long double> {
    assert(r < rows_ && c < cols_);
    return row(r)[c];
  }
  long double at(uint32_t r, uint32_t c) const { return value(r, c); }

  // Bytes that the values of a rows x cols matrix take; saturates at UINT64_MAX.
  static uint64_t bytes(uint64_t rows, uint64_t cols) {
    const unsigned __int128 total = static_cast<unsigned __int128>(rows) * cols * sizeof(Slot);
    return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
  }

 private:
  uint32_t rows_ = 0;
  uint32_t cols_ = 0;
  ZeroedArray<Slot> values_;
};

using Matrix = BasicMatrix<long double>;
using PackedMatrix = BasicMatrix<extended::Packed>;

}  // namespace gt::runstate
