// How much memory the run may take at its peak: the smallest of physical memory, the memory
// limits of the process's own cgroup (v2 memory.max, v1 memory.limit_in_bytes), the
// address-space limit less what is already mapped, and the data-segment limit less the data
// already held.
#pragma once

#include <cstdint>
#include <string>

namespace gt::platform {

struct MemorySources {
  std::string meminfo = "/proc/meminfo";                 // physical memory (MemTotal)
  std::string cgroup_list = "/proc/self/cgroup";         // finds the process's own cgroup
  std::string cgroup_root = "/sys/fs/cgroup";            // where memory.max lives
  std::string cgroup_v1_root = "/sys/fs/cgroup/memory";  // where memory.limit_in_bytes lives
  std::string maps = "/proc/self/maps";                  // what is already mapped
  std::string status = "/proc/self/status";              // the data already held (VmData)
};

// Bytes available to the run; UINT64_MAX when nothing limits it.
uint64_t memory_limit(const MemorySources& sources = {});

// Test hook: when set (non-zero), memory_limit() returns this value instead.
void set_memory_limit_override(uint64_t bytes);

}  // namespace gt::platform
