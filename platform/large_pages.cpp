// Large-page hints through madvise(MADV_HUGEPAGE), for matrices about to be filled end to end.
#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace gt::platform {

void advise_large_pages(void* begin, std::size_t bytes) noexcept {
  constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kLargePage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace gt::platform
