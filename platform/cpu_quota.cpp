// The processors that the cgroups' CPU quota admits (cpu_quota.h).
#include "platform/cpu_quota.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/cgroup_tree.h"
#include "platform/system_files.h"

namespace gt::platform {
namespace {

constexpr uint32_t kNoQuota = UINT32_MAX;

// quota / period rounded up, at least 1; none for a period of 0.
uint32_t processors_of(uint64_t quota, uint64_t period) {
  if (period == 0) return kNoQuota;
  const uint64_t whole = quota / period + (quota % period != 0 ? 1 : 0);
  if (whole >= kNoQuota) return kNoQuota;
  return whole == 0 ? 1 : static_cast<uint32_t>(whole);
}

std::optional<uint64_t> number_in(const std::string& path) {
  const std::optional<std::string> text = read_small_file(path, kSmallFileLimit);
  if (!text) return std::nullopt;
  return parse_system_number(*text);
}

// Version 2: "quota period", or "max period" for none.
uint32_t version2_here(const std::string& folder) {
  const std::optional<std::string> text = read_small_file(folder + "/cpu.max", kSmallFileLimit);
  if (!text) return kNoQuota;
  const std::string_view line(*text);
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return kNoQuota;
  const std::optional<uint64_t> quota = parse_system_number(line.substr(0, blank));
  const std::optional<uint64_t> period = parse_system_number(line.substr(blank + 1));
  if (!quota || !period) return kNoQuota;
  return processors_of(*quota, *period);
}

// Version 1: a quota of -1 is none, and reads as no number.
uint32_t version1_here(const std::string& folder) {
  const std::optional<uint64_t> quota = number_in(folder + "/cpu.cfs_quota_us");
  const std::optional<uint64_t> period = number_in(folder + "/cpu.cfs_period_us");
  if (!quota || !period) return kNoQuota;
  return processors_of(*quota, *period);
}

}  // namespace

uint32_t cpu_quota_processors(const CpuQuotaSources& sources) noexcept {
  try {
    const std::optional<std::string> list = read_small_file(sources.cgroup_list, kSmallFileLimit);
    if (!list) return kNoQuota;
    uint32_t processors = kNoQuota;
    for (const CgroupMembership& m : cgroup_memberships(*list)) {
      const bool v1 = !m.unified && names_controller(m.controllers, "cpu");
      if (!m.unified && !v1) continue;
      for (const std::string& folder :
           cgroup_chain_folders(m.path, v1 ? sources.cgroup_v1_root : sources.cgroup_root)) {
        const uint32_t here = v1 ? version1_here(folder) : version2_here(folder);
        if (here < processors) processors = here;
      }
    }
    return processors;
  } catch (...) {
    // Only an exhausted heap can throw here; the affinity set then stands alone.
    return kNoQuota;
  }
}

}  // namespace gt::platform
