// Processor counts from the kernel's CPU topology, with the affinity mask and the online count
// as the answers for a machine without per-core records.
#include "platform/cpu_count.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cpu_quota.h"
#include "platform/system_files.h"
#include "platform/test_seams.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

[[noreturn]] void fail_query(int err) {
  if (err == 0) throw text::RunError("EOSError", "An operating system call failed.");
  throw text::RunError(
      "EOSError", "System error, (OS Code " + std::to_string(err) + "):\n" + std::strerror(err));
}

bool is_missing(int err) { return err == ENOENT || err == ENOTDIR; }

// Reads a small file whole. False when it does not exist; a failed read throws.
bool read_record(const std::string& path, std::string& out) {
  std::optional<std::string> text = read_small_file(path, kSmallFileLimit);
  if (!text) {
    if (is_missing(errno)) return false;
    fail_query(errno);
  }
  out = std::move(*text);
  return true;
}

// A whole file that holds one integer and a line end.
long parse_integer(const std::string& text) {
  const std::optional<int64_t> value = parse_system_signed(text);
  if (!value) fail_query(0);
  return static_cast<long>(*value);
}

// One processor number of a CPU list.
long parse_cpu(std::string_view text) {
  const std::optional<uint64_t> value = parse_system_number(text);
  if (!value || *value > static_cast<uint64_t>(INT32_MAX)) fail_query(0);
  return static_cast<long>(*value);
}

// A CPU list such as "0-3,6,8-9".
std::vector<long> parse_cpu_list(const std::string& text) {
  std::vector<long> cpus;
  std::string list = text;
  while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) list.pop_back();
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t comma = list.find(',', pos);
    if (comma == std::string::npos) comma = list.size();
    const std::string_view item = std::string_view(list).substr(pos, comma - pos);
    const std::size_t dash = item.find('-');
    const long first = parse_cpu(item.substr(0, dash));
    const long last = dash == std::string_view::npos ? first : parse_cpu(item.substr(dash + 1));
    if (last < first || last - first > 1 << 20) fail_query(0);
    for (long c = first; c <= last; ++c) cpus.push_back(c);
    pos = comma + 1;
  }
  return cpus;
}

// The CPUs the topology folder knows: its "present" list, else its cpuN folders.
std::vector<long> listed_cpus(const std::string& root) {
  std::string present;
  if (read_record(root + "/present", present)) return parse_cpu_list(present);
  std::vector<long> cpus;
  DIR* dir = opendir(root.c_str());
  if (dir == nullptr) {
    if (is_missing(errno)) return cpus;
    fail_query(errno);
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, "cpu", 3) != 0 || name[3] == '\0') continue;
    if (name[3] < '0' || name[3] > '9') continue;
    const std::optional<uint64_t> n = parse_system_number(name + 3);
    if (!n || *n > static_cast<uint64_t>(INT32_MAX)) continue;
    cpus.push_back(static_cast<long>(*n));
  }
  int err = errno;
  closedir(dir);
  if (err != 0) fail_query(err);
  return cpus;
}

struct Topology {
  uint32_t processors = 0;                // CPUs that have a per-core record
  std::set<std::pair<long, long>> cores;  // distinct (package, core) pairs
};

Topology read_topology() {
  Topology t;
  const std::string& root = test_seams().cpu_topology;
  for (long cpu : listed_cpus(root)) {
    std::string folder = root + "/cpu" + std::to_string(cpu) + "/topology/";
    std::string package, core;
    // An offline CPU has no topology folder: it has no record.
    if (!read_record(folder + "physical_package_id", package)) continue;
    if (!read_record(folder + "core_id", core)) continue;
    t.cores.emplace(parse_integer(package), parse_integer(core));
    ++t.processors;
  }
  return t;
}

// Processors of this process's affinity set numbered below `below` (every one for 0), read into
// a set that grows until it holds the kernel's mask; -1 when the system gives no set.
long affinity_count(int below) noexcept {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 22); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return -1;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      long count = 0;
      if (below == 0) {
        count = CPU_COUNT_S(size, set);
      } else {
        for (int i = 0; i < below; ++i) count += CPU_ISSET_S(i, size, set) ? 1 : 0;
      }
      CPU_FREE(set);
      return count;
    }
    const int err = errno;
    CPU_FREE(set);
    if (err != EINVAL) return -1;  // EINVAL: the kernel's mask is wider than the set
  }
  return -1;
}

uint32_t online_processors() noexcept {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<uint32_t>(online) : 1;
}

}  // namespace

uint32_t TNumCPULib::GetLogicalCPUCount() {
  Topology t = read_topology();
  if (t.processors > 0) return t.processors;
  const long in_mask = affinity_count(32);
  if (in_mask >= 0) return static_cast<uint32_t>(in_mask);
  return online_processors();
}

uint32_t usable_processors() noexcept {
  const long in_mask = affinity_count(0);
  const uint32_t processors = in_mask > 0 ? static_cast<uint32_t>(in_mask) : online_processors();
  const uint32_t quota = cpu_quota_processors();
  return quota < processors ? quota : processors;
}

uint32_t TNumCPULib::GetPhysicalCPUCount() {
  return static_cast<uint32_t>(read_topology().cores.size());
}

}  // namespace gt::platform
