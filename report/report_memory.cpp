// The memory that writing a report takes besides the run's arrays (report.h), stated here beside
// the writers so that the run's memory budget need not know how they work.
#include <cstdint>

#include "report/report.h"

namespace gt::report {
namespace {

using wide = unsigned __int128;

// A text line of the console or a file buffer in one piece: the 64 KiB buffers of each.
constexpr wide kBuffers = wide{4} << 16;

uint64_t saturate(wide bytes) {
  return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

}  // namespace

uint64_t row_text_bytes(uint32_t n, uint64_t value_text) {
  return saturate(2 * (wide{n} + 1) * (wide{value_text} + 2) + kBuffers);
}

uint64_t report_file_bytes(uint32_t n, uint64_t value_text) {
  const wide rows = n;
  const wide field = wide{value_text} + 2;
  return saturate(rows * ((rows + 1) * field + 2) + rows * (field + 32) + 4096);
}

}  // namespace gt::report
