// An array of values that starts as zeros without touching its memory: the storage comes from
// calloc, which for a large block hands over fresh pages of the system, zero until first
// written (see platform/allocator.h). A matrix of a data file that ends early thus takes memory
// only for the values it held. Large blocks carry the large-page hint.
// Invariant: data() holds size() values; a default or moved-from array is empty.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/large_pages.h"

namespace gt::runstate {

template <typename T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T>, "zero bytes must be a value of T");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  ZeroedArray() = default;
  explicit ZeroedArray(std::size_t count) { assign_zeros(count); }
  ZeroedArray(const ZeroedArray& other) { copy_from(other.data_, other.size_); }
  ZeroedArray(ZeroedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ZeroedArray& operator=(const ZeroedArray& other) {
    if (this != &other) copy_from(other.data_, other.size_);
    return *this;
  }
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ZeroedArray& operator=(const std::vector<T>& values) {
    copy_from(values.data(), values.size());
    return *this;
  }
  ~ZeroedArray() { std::free(data_); }

  // Replaces the contents with `count` zeros; throws std::bad_alloc when the memory is not there.
  void assign_zeros(std::size_t count) {
    T* fresh = nullptr;
    if (count != 0) {
      fresh = static_cast<T*>(std::calloc(count, sizeof(T)));
      if (fresh == nullptr) throw std::bad_alloc();
      platform::advise_large_pages(fresh, count * sizeof(T));
    }
    std::free(data_);
    data_ = fresh;
    size_ = count;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  friend bool operator==(const ZeroedArray& a, const std::vector<T>& b) {
    if (a.size_ != b.size()) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a.data_[i] == b[i])) return false;
    }
    return true;
  }

 private:
  void copy_from(const T* values, std::size_t count) {
    assign_zeros(count);
    if (count != 0) std::memcpy(data_, values, count * sizeof(T));
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace gt::runstate
