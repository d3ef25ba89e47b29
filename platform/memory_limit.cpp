// The memory a run may take: physical memory, the cgroups' limits less their unreclaimable
// usage, and the free address and data space. A source that the machine lacks (no /proc, no
// cgroup file system) is left out; one that is there but cannot be read is an error.
#include "platform/memory_limit.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/vfs.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string>

#include "platform/cgroup_tree.h"
#include "platform/system_files.h"
#include "platform/test_seams.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// The lines of a system file; none when there is no such file (ENOENT, or ENOTDIR for a path
// through a file), a source this machine does not have. Any other failure to open or read it
// (too many open files, no permission, a device error) throws the I/O error of its errno: a
// limit that cannot be read must never pass for no limit. /proc/self/maps is the longest: a line
// for each of at most some 65 thousand mappings by default.
std::istringstream lines_of(const std::string& path) {
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  std::optional<std::string> text = read_small_file(path, kLimit);
  if (!text && errno != ENOENT && errno != ENOTDIR) throw text::os_error(errno);
  return std::istringstream(text.value_or(std::string()));
}

bool parse_u64(const std::string& text, uint64_t& value, unsigned base = 10) {
  const std::optional<uint64_t> parsed = parse_system_number(text, base);
  if (parsed) value = *parsed;
  return parsed.has_value();
}

// The value of the line starting with `label` in a /proc file, in bytes ("kB" counts 1024, a
// bare number bytes); false when there is no such file or line, or the line holds no number.
bool proc_field(const std::string& file, const char* label, uint64_t& bytes) {
  std::istringstream in = lines_of(file);
  std::string line;
  const std::string start = label;
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) != 0) continue;
    std::string rest = line.substr(start.size());
    std::size_t unit = rest.find("kB");
    uint64_t value = 0;
    if (!parse_u64(rest.substr(0, unit), value)) return false;
    bytes = unit == std::string::npos   ? value
            : value > UINT64_MAX / 1024 ? UINT64_MAX
                                        : value * 1024;
    return true;
  }
  return false;
}

// The machine's memory as sysinfo(2) tells it (or the test seam in its place), in bytes; a
// failed call throws its I/O error.
uint64_t system_total_memory() {
  const SysinfoReply& seam = test_seams().sysinfo;
  uint64_t units = 0;
  uint64_t unit = 0;
  if (seam.replace) {
    if (seam.err != 0) throw text::os_error(seam.err);
    units = seam.total_ram;
    unit = seam.mem_unit;
  } else {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) throw text::os_error(errno);
    units = info.totalram;
    unit = info.mem_unit;
  }
  if (unit == 0) unit = 1;  // kernels before 2.3.23 counted in bytes and left the unit 0
  return units > UINT64_MAX / unit ? UINT64_MAX : units * unit;
}

// MemTotal of the meminfo file, in bytes; the system's own count where the file or its line is
// missing (no /proc mounted).
uint64_t physical_memory(const std::string& meminfo) {
  uint64_t bytes = 0;
  return proc_field(meminfo, "MemTotal:", bytes) ? bytes : system_total_memory();
}

// The number that is the first line of one cgroup file; `missing` for "max", no file or
// anything else.
uint64_t cgroup_value(const std::string& folder, const char* file, uint64_t missing) {
  std::istringstream in = lines_of(folder + "/" + file);
  std::string line;
  if (!std::getline(in, line)) return missing;
  uint64_t value = 0;
  if (!parse_u64(line, value)) return missing;
  return value;
}

// The value of the line "`key` number" of a cgroup's memory.stat; 0 when there is none.
uint64_t stat_value(const std::string& folder, const std::string& key) {
  std::istringstream in = lines_of(folder + "/memory.stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ') {
      continue;
    }
    uint64_t value = 0;
    return parse_u64(line.substr(key.size() + 1), value) ? value : 0;
  }
  return 0;
}

// The files of one version of the memory controller.
struct CgroupFiles {
  const char* limit;     // the hard limit
  const char* usage;     // what the group holds now, its page cache included
  const char* inactive;  // memory.stat key of the inactive file cache, reclaimable at once
};
constexpr CgroupFiles kVersion2{"memory.max", "memory.current", "inactive_file"};
constexpr CgroupFiles kVersion1{"memory.limit_in_bytes", "memory.usage_in_bytes",
                                "total_inactive_file"};

// What one cgroup folder still admits: its limit less its usage that cannot be reclaimed.
uint64_t cgroup_room_here(const std::string& folder, const CgroupFiles& files) {
  const uint64_t limit = cgroup_value(folder, files.limit, UINT64_MAX);
  if (limit == UINT64_MAX) return UINT64_MAX;
  const uint64_t usage = cgroup_value(folder, files.usage, 0);
  const uint64_t inactive = stat_value(folder, files.inactive);
  const uint64_t held = usage > inactive ? usage - inactive : 0;
  return limit > held ? limit - held : 0;
}

// The smallest room of the cgroup `path` (as /proc/self/cgroup names it) and the cgroups above
// it, their folders found under `root`.
uint64_t cgroup_chain(const std::string& path, const std::string& root, const CgroupFiles& files) {
  uint64_t room = UINT64_MAX;
  for (const std::string& folder : cgroup_chain_folders(path, root)) {
    const uint64_t here = cgroup_room_here(folder, files);
    if (here < room) room = here;
  }
  return room;
}

// The smallest room of the process's own cgroup and those above it, in the unified hierarchy
// (v2) and in the memory controller's (v1).
uint64_t cgroup_memory(const MemorySources& sources) {
  const std::string list = lines_of(sources.cgroup_list).str();
  uint64_t room = UINT64_MAX;
  for (const CgroupMembership& m : cgroup_memberships(list)) {
    uint64_t here = UINT64_MAX;
    if (m.unified) {
      here = cgroup_chain(m.path, sources.cgroup_root, kVersion2);
    } else if (names_controller(m.controllers, "memory")) {
      here = cgroup_chain(m.path, sources.cgroup_v1_root, kVersion1);
    }
    if (here < room) room = here;
  }
  return room;
}

// The total size of the address ranges listed in the maps file.
uint64_t mapped_bytes(const std::string& maps) {
  std::istringstream in = lines_of(maps);
  std::string line;
  uint64_t total = 0;
  while (std::getline(in, line)) {
    std::size_t dash = line.find('-');
    std::size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || space < dash) continue;
    uint64_t start = 0, end = 0;
    if (!parse_u64(line.substr(0, dash), start, 16)) continue;
    if (!parse_u64(line.substr(dash + 1, space - dash - 1), end, 16)) continue;
    if (end > start) total += end - start;
  }
  return total;
}

// The room left under the soft limit of `resource` once `used` bytes are taken; UINT64_MAX
// without a limit. `used` is only called when there is one.
template <typename Used>
uint64_t room_under(int resource, Used used) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
  const uint64_t taken = used();
  return cap > taken ? cap - taken : 0;
}

// The address-space limit less what is already mapped.
uint64_t address_space(const MemorySources& sources) {
  return room_under(RLIMIT_AS, [&] { return mapped_bytes(sources.maps); });
}

// The data-segment limit (which counts every private writable mapping, the heap's included)
// less the data already held (VmData; none without /proc).
uint64_t data_space(const MemorySources& sources) {
  return room_under(RLIMIT_DATA, [&] {
    uint64_t held = 0;
    return proc_field(sources.status, "VmData:", held) ? held : uint64_t{0};
  });
}

}  // namespace

MemoryRoom memory_room(const MemorySources& sources) {
  MemoryRoom room;
  if (const uint64_t seam = test_seams().memory_limit; seam != 0) {
    room.address_space = room.data = room.resident = seam;
    return room;
  }
  room.resident = physical_memory(sources.meminfo);
  uint64_t cgroup = cgroup_memory(sources);
  if (cgroup < room.resident) room.resident = cgroup;
  room.address_space = address_space(sources);
  room.data = data_space(sources);
  return room;
}

uint64_t memory_limit(const MemorySources& sources) {
  const MemoryRoom room = memory_room(sources);
  uint64_t limit = room.resident;
  if (room.address_space < limit) limit = room.address_space;
  if (room.data < limit) limit = room.data;
  return limit;
}

bool folder_in_memory(const std::string& folder) {
  constexpr long kTmpfs = 0x01021994;  // tmpfs and shared memory
  constexpr long kRamfs = 0x858458f6;
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return false;
  const long type = static_cast<long>(fs.f_type);
  return type == kTmpfs || type == kRamfs;
}

uint64_t file_bytes_in_memory(const std::string& folder, const std::string& name) {
  if (!folder_in_memory(folder)) return 0;
  struct stat st {};
  if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

}  // namespace gt::platform
