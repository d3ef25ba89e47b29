// Where the process's control groups are: the lines of /proc/self/cgroup ("id:controllers:path")
// taken apart, and the folders of one group and of every group above it in its hierarchy. Only
// text is handled here; each reader of a controller's files decides what a file it cannot read
// means.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gt::platform {

// One line of /proc/self/cgroup: the unified hierarchy (version 2) has id 0 and no
// controllers; a version 1 hierarchy names its controllers, separated by commas.
struct CgroupMembership {
  bool unified = false;
  std::string controllers;
  std::string path;  // from the hierarchy's root, starting with '/'
};

// The memberships that the text of /proc/self/cgroup lists; lines of another shape are skipped.
std::vector<CgroupMembership> cgroup_memberships(std::string_view text);

// True when a version 1 controller list ("cpu,cpuacct") names `controller`.
bool names_controller(std::string_view list, std::string_view controller);

// The folders of the group `path` and of each group above it, the group's own first and the
// hierarchy's `root` last; none for a path that is not absolute or that climbs ("/..").
std::vector<std::string> cgroup_chain_folders(std::string path, const std::string& root);

}  // namespace gt::platform
