// The memory limit: the smallest of the physical memory, the cgroup limits (v1 and v2) and the
// process's resource limits, read from scripted files.
#include "platform/memory_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/test_seams.h"
#include "testsupport/temp_folder.h"

namespace gt::platform {
namespace {

class MemoryLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    sources_.meminfo = dir_ + "/meminfo";
    sources_.cgroup_list = dir_ + "/cgroup";
    sources_.cgroup_root = dir_ + "/cg";
    sources_.cgroup_v1_root = dir_ + "/cg1";
    sources_.maps = dir_ + "/maps";
    sources_.status = dir_ + "/status";
    test_seams().memory_limit = 0;
  }
  void put(const std::string& rel, const std::string& bytes) {
    std::string path = dir_ + "/" + rel;
    std::string cmd = "mkdir -p \"$(dirname '" + path + "')\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream(path) << bytes;
  }
  // The machine's own address-space and data limits would cap every result: tests assume none.
  static bool address_space_unlimited() {
    rlimit r{}, d{};
    return getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur == RLIM_INFINITY &&
           getrlimit(RLIMIT_DATA, &d) == 0 && d.rlim_cur == RLIM_INFINITY;
  }
  // memory_limit() in a child whose `resource` limit is `cap`; the child's exit status is 0 when
  // the result equals `expected`.
  void expect_in_child_with_limit(int resource, uint64_t cap, uint64_t expected) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      rlimit r{};
      getrlimit(resource, &r);
      r.rlim_cur = cap;
      if (setrlimit(resource, &r) != 0) _exit(2);
      _exit(memory_limit(sources_) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  testsupport::TempFolder folder_;
  std::string dir_;
  MemorySources sources_;
};

const char kMeminfo[] =
    "MemFree:          123456 kB\n"
    "MemTotal:        2048 kB\n"
    "MemAvailable:    1024 kB\n";

TEST_F(MemoryLimitTest, TheSmallestSourceWins) {
  if (!address_space_unlimited()) GTEST_SKIP() << "address space limited";
  struct Case {
    const char* name;
    const char* own_max;     // memory.max of the own cgroup, null for none
    const char* parent_max;  // memory.max of its parent
    uint64_t expected;
  };
  const Case cases[] = {
      {"cgroup limit below memory", "1000000\n", nullptr, 1000000},
      {"no cgroup limit", "max\n", nullptr, 2048 * 1024},
      {"no memory.max files", nullptr, nullptr, 2048 * 1024},
      {"limit of a parent cgroup", "max\n", "1500000\n", 1500000},
      {"the smaller of own and parent", "1500000\n", "1000000\n", 1000000},
      {"cgroup above memory", "999999999999\n", nullptr, 2048 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "/cg'").c_str()), 0);
    put("meminfo", kMeminfo);
    put("cgroup", "1:name=systemd:/other\n0::/app/run\n");
    put("cg/app/run/cgroup.procs", "");
    if (c.own_max) put("cg/app/run/memory.max", c.own_max);
    if (c.parent_max) put("cg/app/memory.max", c.parent_max);
    EXPECT_EQ(memory_limit(sources_), c.expected);
  }
}

TEST_F(MemoryLimitTest, RootCgroupAndMissingSources) {
  if (!address_space_unlimited()) GTEST_SKIP() << "address space limited";
  EXPECT_EQ(memory_limit(sources_), UINT64_MAX);
  put("cgroup", "0::/\n");
  put("cg/memory.max", "1000000\n");
  EXPECT_EQ(memory_limit(sources_), 1000000u);
  put("cgroup", "12:memory:/legacy\n");  // a version-1 line without a limit file
  EXPECT_EQ(memory_limit(sources_), UINT64_MAX);
}

// Regression: a version-1 memory cgroup's limit was not seen, so the run was refused only after
// its whole load instead of up front.
TEST_F(MemoryLimitTest, VersionOneCgroupLimits) {
  if (!address_space_unlimited()) GTEST_SKIP() << "address space limited";
  put("meminfo", kMeminfo);
  struct Case {
    const char* name;
    const char* cgroup;
    uint64_t expected;
  };
  const Case cases[] = {
      {"own limit", "5:cpu,cpuacct:/x\n4:memory:/app/run\n", 700000},
      {"memory among several controllers", "4:cpuset,memory:/app/run\n", 700000},
      {"a parent's smaller limit", "4:memory:/app/run/inner\n", 700000},
      {"the unlimited value of version 1", "4:memory:/free\n", 2048 * 1024},
      {"other controllers only", "4:memoryx:/app/run\n3:blkio:/app/run\n", 2048 * 1024},
      {"both hierarchies, the smaller wins", "0::/v2\n4:memory:/app/run\n", 600000},
  };
  put("cg1/app/run/memory.limit_in_bytes", "700000\n");
  put("cg1/app/run/inner/memory.limit_in_bytes", "9000000\n");
  put("cg1/free/memory.limit_in_bytes", "9223372036854771712\n");
  put("cg/v2/memory.max", "600000\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("cgroup", c.cgroup);
    EXPECT_EQ(memory_limit(sources_), c.expected);
  }
}

// Regression: a data-segment limit (ulimit -d) was not seen, so the run was refused only after
// its whole load instead of up front.
TEST_F(MemoryLimitTest, DataLimitLessTheDataHeld) {
  put("meminfo", "MemTotal: 1099511627776 kB\n");
  put("status", "Name:\tx\nVmData:\t    2048 kB\nVmStk:\t 132 kB\n");
  const uint64_t cap = uint64_t{1} << 40;
  expect_in_child_with_limit(RLIMIT_DATA, cap, cap - 2048 * 1024);
}

TEST_F(MemoryLimitTest, AddressSpaceLimitLessTheMappedRanges) {
  put("maps",
      "00400000-00500000 r-xp 00000000 08:01 1234 /bin/x\n"
      "7f0000000000-7f0000100000 rw-p 00000000 00:00 0\n");
  put("meminfo", "MemTotal: 1099511627776 kB\n");  // 1 PiB, above the limit below
  expect_in_child_with_limit(RLIMIT_AS, uint64_t{1} << 46, (uint64_t{1} << 46) - 2 * 1048576);
}

// Regression: a cgroup's limit was taken whole, as if the group held nothing, so a run that
// fitted the limit but not what the group's other processes left was killed after its load.
TEST_F(MemoryLimitTest, CgroupRoomIsTheLimitLessTheUsageThatCannotBeReclaimed) {
  put("meminfo", kMeminfo);  // 2 MiB of physical memory, above every room below
  struct Case {
    const char* name;
    const char* cgroup;
    uint64_t expected;
  };
  const Case cases[] = {
      {"v2: usage less inactive cache", "0::/app/run\n", 1000000 - (700000 - 300000)},
      {"v2: a parent with less room", "0::/app/run/inner\n", 1000000 - (700000 - 300000)},
      {"v2: usage all inactive cache", "0::/cache\n", 900000},
      {"v2: usage over the limit", "0::/full\n", 0},
      {"v2: no usage file", "0::/bare\n", 800000},
      {"v1: usage less total inactive cache", "4:memory:/app/run\n", 700000 - (500000 - 100000)},
      {"v1: the smaller of both hierarchies", "0::/cache\n4:memory:/app/run\n", 300000},
  };
  put("cg/app/run/memory.max", "1000000\n");
  put("cg/app/run/memory.current", "700000\n");
  put("cg/app/run/memory.stat", "anon 400000\nactive_file 10\ninactive_file 300000\n");
  put("cg/app/run/inner/memory.max", "max\n");
  put("cg/app/run/inner/memory.current", "650000\n");
  put("cg/cache/memory.max", "900000\n");
  put("cg/cache/memory.current", "850000\n");
  put("cg/cache/memory.stat", "inactive_file 850000\n");
  put("cg/full/memory.max", "900000\n");
  put("cg/full/memory.current", "950000\n");
  put("cg/bare/memory.max", "800000\n");
  put("cg1/app/run/memory.limit_in_bytes", "700000\n");
  put("cg1/app/run/memory.usage_in_bytes", "500000\n");
  // Version 1 names the group's own cache without "total_"; the hierarchy's counts are "total_".
  put("cg1/app/run/memory.stat", "inactive_file 5\ntotal_inactive_file 100000\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("cgroup", c.cgroup);
    EXPECT_EQ(memory_room(sources_).resident, c.expected);
  }
}

// The rooms apart: the resident one ignores the address-space limit, which counts mappings
// that never take a page.
TEST_F(MemoryLimitTest, RoomsOfEachKindOfLimitApart) {
  put("meminfo", kMeminfo);
  put("maps", "7f0000000000-7f0000100000 rw-p 00000000 00:00 0\n");
  put("status", "VmData:\t    1024 kB\n");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rlimit as{}, data{};
    getrlimit(RLIMIT_AS, &as);
    as.rlim_cur = uint64_t{1} << 40;
    getrlimit(RLIMIT_DATA, &data);
    data.rlim_cur = uint64_t{1} << 39;
    if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_DATA, &data) != 0) _exit(2);
    const MemoryRoom room = memory_room(sources_);
    const bool ok = room.address_space == (uint64_t{1} << 40) - 1048576 &&
                    room.data == (uint64_t{1} << 39) - 1048576 && room.resident == 2048 * 1024;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Files of a folder held in memory take from the resident room; those of a folder on disk,
// and whatever is no regular file, do not.
TEST_F(MemoryLimitTest, FilesCountOnlyInAFolderHeldInMemory) {
  EXPECT_FALSE(folder_in_memory("/proc"));
  EXPECT_FALSE(folder_in_memory(dir_ + "/no such folder"));
  struct statfs fs {};
  if (statfs("/dev/shm", &fs) != 0 || !folder_in_memory("/dev/shm")) {
    GTEST_SKIP() << "no memory folder at /dev/shm";
  }
  char pattern[] = "/dev/shm/gt-memory-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string shm = pattern;
  std::ofstream(shm + "/output.txt") << std::string(100000, 'x');
  ASSERT_EQ(mkdir((shm + "/output.csv").c_str(), 0700), 0);
  const uint64_t held = file_bytes_in_memory(shm, "output.txt");
  const uint64_t folder = file_bytes_in_memory(shm, "output.csv");
  const uint64_t missing = file_bytes_in_memory(shm, "none");
  std::ofstream(dir_ + "/output.txt") << std::string(100000, 'x');
  const uint64_t on_disk = folder_in_memory(dir_) ? 0 : file_bytes_in_memory(dir_, "output.txt");
  std::system(("rm -rf '" + shm + "'").c_str());
  EXPECT_GE(held, 100000u);
  EXPECT_LT(held, 100000u + 65536);
  EXPECT_EQ(folder, 0u);
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(on_disk, 0u);
}

TEST_F(MemoryLimitTest, OverrideTakesPrecedence) {
  put("meminfo", kMeminfo);
  test_seams().memory_limit = 77;
  EXPECT_EQ(memory_limit(sources_), 77u);
  test_seams().memory_limit = 0;
  if (address_space_unlimited()) {
    EXPECT_EQ(memory_limit(sources_), 2048u * 1024);
  }
}

}  // namespace
}  // namespace gt::platform
