// How much more memory the run may take, for each kind of limit that can stop it: the
// address-space limit less what is mapped already, the data-segment limit less the data already
// held, and the memory that stays resident, bounded by physical memory and by every memory
// cgroup from the process's own up (v2 memory.max, v1 memory.limit_in_bytes), each less the
// group's usage that cannot be reclaimed (its usage less its inactive file cache). Without
// /proc/meminfo the physical memory is the one sysinfo(2) tells; a cgroup file system that is not
// there limits nothing. A source file that is there but cannot be opened or read (too many open
// files, no permission, a device error) throws the RunError of its errno: what cannot be read
// never passes for no limit. Tests set every room at once through test_seams().memory_limit, and
// sysinfo's answer through test_seams().sysinfo (test_seams.h).
#pragma once

#include <cstdint>
#include <string>

namespace gt::platform {

struct MemorySources {
  std::string meminfo = "/proc/meminfo";                 // physical memory (MemTotal), else sysinfo
  std::string cgroup_list = "/proc/self/cgroup";         // finds the process's own cgroup
  std::string cgroup_root = "/sys/fs/cgroup";            // memory.max, memory.current, memory.stat
  std::string cgroup_v1_root = "/sys/fs/cgroup/memory";  // memory.limit_in_bytes and usage
  std::string maps = "/proc/self/maps";                  // what is already mapped
  std::string status = "/proc/self/status";              // the data already held (VmData)
};

// Bytes the run may still take under each kind of limit; UINT64_MAX where nothing limits.
struct MemoryRoom {
  uint64_t address_space = UINT64_MAX;  // every new mapping, reserved or not
  uint64_t data = UINT64_MAX;           // new private writable mappings (heap, stacks, blocks)
  uint64_t resident = UINT64_MAX;       // pages held in memory, files in a memory folder too
};

// Throws text::RunError when a source that is there cannot be read.
MemoryRoom memory_room(const MemorySources& sources = {});

// The smallest of the three rooms; throws as memory_room() does.
uint64_t memory_limit(const MemorySources& sources = {});

// True when `folder` lies on a file system held in memory (tmpfs, ramfs, shared memory), whose
// files take from the same resident room as the process.
bool folder_in_memory(const std::string& folder);

// The bytes that a file of `folder` named `name` holds in memory now, when the folder is held in
// memory; 0 for no such file or a folder on disk.
uint64_t file_bytes_in_memory(const std::string& folder, const std::string& name);

}  // namespace gt::platform
