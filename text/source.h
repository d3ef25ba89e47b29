// A buffered source of bytes that the reading rules consume: the data file, the scratch file,
// standard input, or a string in tests. A subclass supplies the bytes through refill().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gt::text {

class Source {
 public:
  static constexpr int kEnd = -1;  // peek() at the physical end of the data

  explicit Source(std::size_t capacity = 1 << 16)
      : buffer_(new char[capacity]), capacity_(capacity) {}
  virtual ~Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // The next byte (0..255) without taking it, or kEnd at the physical end.
  int peek() {
    if (pos_ == end_ && !fill()) return kEnd;
    return static_cast<unsigned char>(*pos_);
  }
  // Takes the byte that peek() returned; only valid after peek() returned a byte.
  void advance() { ++pos_; }

  // Direct access to the buffered bytes, for scanners that walk many at once:
  // [pos(), limit()) are buffered and not yet taken; skip(k) takes k of them.
  const char* pos() const { return pos_; }
  const char* limit() const { return end_; }
  void skip(std::size_t k) { pos_ += k; }
  // Refills an exhausted buffer; false at the physical end. Failures throw RunError.
  bool fill() {
    if (pos_ != end_) return true;
    if (at_physical_end_) return false;
    std::size_t got = refill(buffer_.get(), capacity_);
    if (got == 0) {
      at_physical_end_ = true;
      return false;
    }
    pos_ = buffer_.get();
    end_ = pos_ + got;
    delivered_ += got;
    return true;
  }
  // Bytes handed over by refill() so far, taken or not.
  uint64_t bytes_delivered() const { return delivered_; }

 protected:
  // Reads up to `capacity` bytes into `buffer`; 0 means the physical end. Throws RunError
  // when the device fails.
  virtual std::size_t refill(char* buffer, std::size_t capacity) = 0;

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool at_physical_end_ = false;
  uint64_t delivered_ = 0;
};

// A source over bytes held in memory (tests, fuzzing, console scripts). `chunk` limits how many
// bytes each refill hands over, so tests can exercise tokens that straddle buffer refills.
class MemorySource : public Source {
 public:
  explicit MemorySource(std::string bytes, std::size_t chunk = 1 << 16)
      : Source(chunk == 0 ? 1 : chunk), bytes_(std::move(bytes)) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    std::size_t n = bytes_.size() - offset_;
    if (n > capacity) n = capacity;
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

}  // namespace gt::text
