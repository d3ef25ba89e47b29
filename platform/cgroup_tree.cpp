// The process's control groups taken from the text of /proc/self/cgroup (cgroup_tree.h).
#include "platform/cgroup_tree.h"

namespace gt::platform {

std::vector<CgroupMembership> cgroup_memberships(std::string_view text) {
  std::vector<CgroupMembership> memberships;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final newline, end + 1 would wrap to 0 and the same line would be read forever;
    // the empty view ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t first = line.find(':');
    // Only the first two colons separate fields, so a path may itself hold colons:
    // "4:cpu,cpuacct:/a:b" gives "cpu,cpuacct" and "/a:b".
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    CgroupMembership m;
    m.unified = line.substr(0, 3) == "0::";
    m.controllers = std::string(line.substr(first + 1, second - first - 1));
    m.path = std::string(line.substr(second + 1));
    memberships.push_back(std::move(m));
  }
  return memberships;
}

bool names_controller(std::string_view list, std::string_view controller) {
  for (;;) {
    const std::size_t comma = list.find(',');
    // Whole items are compared, so "cpu" is not found in "cpuset,cpuacct"; for the last item comma
    // is npos and substr takes the rest.
    if (list.substr(0, comma) == controller) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

std::vector<std::string> cgroup_chain_folders(std::string path, const std::string& root) {
  std::vector<std::string> folders;
  if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) return folders;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (;;) {
    // With root "/r", "/a/b" gives "/r/a/b", "/r/a", "/r".
    folders.push_back(path == "/" ? root : root + path);
    if (path == "/") break;
    const std::size_t slash = path.find_last_of('/');
    // For "/a" the cut would leave an empty path, which never equals "/" and so would never end
    // the loop.
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return folders;
}

}  // namespace gt::platform
