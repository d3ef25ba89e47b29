// The processor counts of the program, both here so that they are counted one way: the counts
// that NUMCPU shows, in the shape of the NumCPULib kit (class operations that return an unsigned
// 32-bit count or throw a failure of class "EOSError"), and the number of processors that the
// numerical work may spread over. The CPU topology is read under test_seams().cpu_topology
// (test_seams.h), /sys/devices/system/cpu but in tests.
#pragma once

#include <cstdint>
#include <string>

namespace gt::platform {

class TNumCPULib {
 public:
  // Logical processors: the sum over the per-core records of each core's processors; without
  // such records the processors of the affinity mask (low 32 bits), else the system's count.
  static uint32_t GetLogicalCPUCount();
  // Processor cores in the per-core records; 0 when the system gives none.
  static uint32_t GetPhysicalCPUCount();
};

// Processors this process may run on: its whole affinity set, read into a set sized for any
// processor number, else the online count, and no more than the cgroups' CPU quota admits
// (cpu_quota.h); at least 1. Never throws.
uint32_t usable_processors() noexcept;

}  // namespace gt::platform
