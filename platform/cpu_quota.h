// The processors that the CPU quota of the process's control groups admits. A container or a
// service manager may grant a process the time of fewer processors than its affinity set holds
// (cgroup version 2 cpu.max, version 1 cpu.cfs_quota_us over cpu.cfs_period_us): threads beyond
// the quota only take turns on it.
//
// Contract: for each group from the process's own up to its hierarchy's root, quota / period
// rounded up, at least 1; the smallest of them. UINT32_MAX where no group sets a quota ("max",
// or -1 in version 1), and where a file is missing, cannot be read or holds anything else:
// an unread quota may cost speed, never a result. Never throws.
#pragma once

#include <cstdint>
#include <string>

namespace gt::platform {

struct CpuQuotaSources {
  std::string cgroup_list = "/proc/self/cgroup";      // finds the process's own cgroups
  std::string cgroup_root = "/sys/fs/cgroup";         // version 2: cpu.max
  std::string cgroup_v1_root = "/sys/fs/cgroup/cpu";  // version 1: cpu.cfs_quota_us, _period_us
};

uint32_t cpu_quota_processors(const CpuQuotaSources& sources = {}) noexcept;

}  // namespace gt::platform
