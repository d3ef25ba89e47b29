// A hint that a large block of memory, about to be touched from end to end, be backed by large
// pages: on a virtual machine every small-page fault of a big matrix costs more than reading
// its numbers. Only a hint: where it is refused the memory simply stays on small pages.
#pragma once

#include <cstddef>
#include <vector>

namespace gt::platform {

void advise_large_pages(void* begin, std::size_t bytes) noexcept;

// Gives `data` room for `count` values with the hint, before anything is written to it.
template <typename T>
void reserve_large(std::vector<T>& data, std::size_t count) {
  data.reserve(count);
  advise_large_pages(data.data(), count * sizeof(T));
}

}  // namespace gt::platform
