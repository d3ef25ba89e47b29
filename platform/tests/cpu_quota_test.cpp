// The CPU quota of the process's cgroups, read from scripted trees of both versions: rounded up,
// the smallest over the groups above the process's own, and no quota where none is set or a
// file says nothing that can be read.
#include "platform/cpu_quota.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/temp_folder.h"

namespace gt::platform {
namespace {

// One scripted machine: the loop writes the group list and the files into an empty folder, then
// compares the answer with the expected count.
struct QuotaCase {
  const char* name;
  // Lines in the form of /proc/self/cgroup, hierarchy:controllers:path; an empty controller field,
  // as in "0::/app", marks version 2.
  const char* cgroup_list;
  // Paths start with cg/ for the version 2 tree and cg1/ for version 1; a file not listed here
  // does not exist for the case.
  std::vector<std::pair<std::string, std::string>> files;  // path under the tree, contents
  uint32_t processors;
};

// A quota is time over period, rounded up: 250000 over 100000 is 2.5 and counts as 3, 1000 over
// 100000 is 0.01 and counts as 1.
TEST(CpuQuota, FromEveryGroupAboveTheProcessTheSmallestRoundedUp) {
  constexpr uint32_t kNone = UINT32_MAX;
  const QuotaCase cases[] = {
      {"no quota in version 2", "0::/app\n", {{"cg/app/cpu.max", "max 100000\n"}}, kNone},
      {"four processors' time", "0::/app\n", {{"cg/app/cpu.max", "400000 100000\n"}}, 4},
      {"a share of a processor rounds up", "0::/app\n", {{"cg/app/cpu.max", "150000 100000\n"}}, 2},
      {"less than one processor is one", "0::/app\n", {{"cg/app/cpu.max", "1000 100000\n"}}, 1},
      {"a group above is smaller",
       "0::/a/b\n",
       {{"cg/a/b/cpu.max", "800000 100000\n"}, {"cg/a/cpu.max", "300000 100000\n"}},
       3},
      {"the root of the tree counts", "0::/a\n", {{"cg/cpu.max", "200000 100000\n"}}, 2},
      {"version 1 quota over period",
       "4:cpu,cpuacct:/job\n",
       {{"cg1/job/cpu.cfs_quota_us", "250000\n"}, {"cg1/job/cpu.cfs_period_us", "100000\n"}},
       3},
      {"version 1 without a quota",
       "4:cpu,cpuacct:/job\n",
       {{"cg1/job/cpu.cfs_quota_us", "-1\n"}, {"cg1/job/cpu.cfs_period_us", "100000\n"}},
       kNone},
      {"version 1 under another controller is not read",
       "5:memory:/job\n",
       {{"cg1/job/cpu.cfs_quota_us", "100000\n"}, {"cg1/job/cpu.cfs_period_us", "100000\n"}},
       kNone},
      {"both versions: the smaller",
       "4:cpu:/job\n0::/app\n",
       {{"cg1/job/cpu.cfs_quota_us", "600000\n"},
        {"cg1/job/cpu.cfs_period_us", "100000\n"},
        {"cg/app/cpu.max", "500000 100000\n"}},
       5},
      {"a period of zero sets nothing", "0::/app\n", {{"cg/app/cpu.max", "100000 0\n"}}, kNone},
      {"text that is no quota", "0::/app\n", {{"cg/app/cpu.max", "lots\n"}}, kNone},
      {"no cpu.max file", "0::/app\n", {}, kNone},
      {"a path that climbs is not followed",
       "0::/../x\n",
       {{"x/cpu.max", "100000 100000\n"}, {"cg/cpu.max", "max 100000\n"}},
       kNone},
  };
  for (const QuotaCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    const std::string dir = folder.path();
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // quota is read.
    std::ofstream(dir + "/cgroup") << c.cgroup_list;
    for (const auto& [path, contents] : c.files) {
      // An ofstream creates no folders; a folder already made for an earlier file of the case is
      // no error.
      std::filesystem::create_directories(std::filesystem::path(dir + "/" + path).parent_path());
      std::ofstream(dir + "/" + path) << contents;
    }
    // In the climbing case cg/../x would lead to x/cpu.max and give 1; cg/cpu.max makes cg exist,
    // so that this path could really be opened.
    const CpuQuotaSources sources{dir + "/cgroup", dir + "/cg", dir + "/cg1"};
    EXPECT_EQ(cpu_quota_processors(sources), c.processors);
  }
}

// The folder stays empty, so the list cannot be opened and the trees are absent too.
TEST(CpuQuota, NoCgroupListIsNoQuota) {
  testsupport::TempFolder folder;
  const std::string dir = folder.path();
  EXPECT_EQ(cpu_quota_processors({dir + "/none", dir + "/cg", dir + "/cg1"}), UINT32_MAX);
}

}  // namespace
}  // namespace gt::platform
