// The allocator's settings through mallopt: one arena and a fixed mapping threshold (a fixed
// threshold also stops the allocator from raising it as blocks are freed).
#include "platform/allocator.h"

#include <malloc.h>

namespace gt::platform {

void settle_allocator() noexcept {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockBytes));
}

}  // namespace gt::platform
