// How the C allocator serves a run: every thread allocates from the one main arena, so that no
// thread reserves an arena of its own (tens of megabytes of address space each, which no memory
// budget would see), and every block of kMappedBlockBytes or more is a mapping of its own,
// obtained zeroed and untouched and given back whole when it is freed.
#pragma once

#include <cstddef>

namespace gt::platform {

constexpr std::size_t kMappedBlockBytes = std::size_t{1} << 20;

// Called once at start-up, before any thread is started.
void settle_allocator() noexcept;

}  // namespace gt::platform
