// The memory limit: the smallest of the physical memory, the cgroup limits (v1 and v2) and the
// process's resource limits, read from scripted files.
#include "platform/memory_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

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
    set_memory_limit_override(0);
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

TEST_F(MemoryLimitTest, OverrideTakesPrecedence) {
  put("meminfo", kMeminfo);
  set_memory_limit_override(77);
  EXPECT_EQ(memory_limit(sources_), 77u);
  set_memory_limit_override(0);
  if (address_space_unlimited()) {
    EXPECT_EQ(memory_limit(sources_), 2048u * 1024);
  }
}

}  // namespace
}  // namespace gt::platform
