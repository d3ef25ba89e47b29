// The memory limit: the smallest of the physical memory, the cgroup limits (v1 and v2) and the
// process's resource limits, read from scripted files; the system's own count of its memory
// where there is no meminfo, and an error, never "no limit", for a source that cannot be read.
#include "platform/memory_limit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/test_seams.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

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
    test_seams() = {};
  }
  void TearDown() override { test_seams() = {}; }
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

  // The class line of the error that memory_room() throws, "" for none, in a child that first
  // sets a limit on `resource` (-1 for none): the address space or data at 2^46 bytes, so that
  // their sources are read; the descriptors at the lowest one free, so that no file opens.
  std::string error_in_child(int resource) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
      close(channel[0]);
      rlimit r{};
      if (resource >= 0) {
        getrlimit(resource, &r);
        r.rlim_cur = uint64_t{1} << 46;
        if (resource == RLIMIT_NOFILE) {
          const int free_fd = open("/dev/null", O_RDONLY);
          close(free_fd);
          r.rlim_cur = static_cast<rlim_t>(free_fd);
        }
        if (setrlimit(resource, &r) != 0) _exit(2);
      }
      std::string line;
      try {
        memory_room(sources_);
      } catch (const text::RunError& e) {
        line = e.what();
      }
      _exit(write(channel[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0
                                                                                             : 3);
    }
    close(channel[1]);
    std::string line;
    char buf[256];
    for (ssize_t n; (n = read(channel[0], buf, sizeof buf)) > 0;) {
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return line;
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
  test_seams().sysinfo = {true, 0, 3000000, 1};
  EXPECT_EQ(memory_limit(sources_), 3000000u);  // no file at all: the system's count alone
  put("cgroup", "0::/\n");
  put("cg/memory.max", "1000000\n");
  EXPECT_EQ(memory_limit(sources_), 1000000u);
  put("cgroup", "12:memory:/legacy\n");  // a version-1 line without a limit file
  EXPECT_EQ(memory_limit(sources_), 3000000u);
}

// Regression: without /proc/meminfo (no /proc mounted) the physical memory was taken for no
// limit; it is now the count of sysinfo(2), which tells the same.
TEST_F(MemoryLimitTest, NoMeminfoTakesTheSystemsOwnCount) {
  struct Case {
    const char* name;
    const char* meminfo;  // null for no file
    uint64_t total_ram;
    uint32_t mem_unit;
    const char* own_max;  // memory.max of the process's cgroup, null for none
    uint64_t expected;
  };
  const Case cases[] = {
      {"no meminfo", nullptr, 1000, 4096, nullptr, 4096000},
      {"no MemTotal line", "MemFree: 5 kB\n", 1000, 4096, nullptr, 4096000},
      {"MemTotal without a number", "MemTotal: lots kB\n", 1000, 4096, nullptr, 4096000},
      {"MemTotal first", kMeminfo, 1000, 4096, nullptr, 2048 * 1024},
      {"a unit of 0 counts bytes", nullptr, 5000, 0, nullptr, 5000},
      {"beyond 64 bits", nullptr, UINT64_MAX / 2, 4, nullptr, UINT64_MAX},
      {"a cgroup limit below it still counts", nullptr, 1000, 4096, "1000000\n", 1000000},
      {"a cgroup limit above it", nullptr, 1000, 4096, "5000000\n", 4096000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'/*").c_str()), 0);
    if (c.meminfo) put("meminfo", c.meminfo);
    put("cgroup", "0::/app\n");
    if (c.own_max) put("cg/app/memory.max", c.own_max);
    test_seams().sysinfo = {true, 0, c.total_ram, c.mem_unit};
    EXPECT_EQ(memory_room(sources_).resident, c.expected);
  }
  // The call itself: the kernel counts the same pages in MemTotal and in sysinfo.
  test_seams() = {};
  const uint64_t machine = memory_room(MemorySources{
                                           "/proc/meminfo",
                                           sources_.cgroup_list,
                                           sources_.cgroup_root,
                                           sources_.cgroup_v1_root,
                                       })
                               .resident;
  ASSERT_NE(machine, UINT64_MAX) << "no /proc/meminfo here";
  EXPECT_EQ(memory_room(sources_).resident, machine);
}

// How a source file is spoilt: a folder in its place (reading it fails with EISDIR), or a link
// to this process's memory at address 0, whose read fails with EIO.
enum class Spoilt { kNot, kFolder, kDeviceError };

// Regression: a source that exists but could not be opened or read (descriptors used up, no
// permission, a device error) was taken for no limit, and a run too large for its cgroup was
// killed by the out-of-memory killer. Each such failure ends with its I/O error instead.
TEST_F(MemoryLimitTest, SourceThatCannotBeReadIsAnErrorNotNoLimit) {
  struct Case {
    const char* name;
    const char* file;  // the source file spoilt, relative to the sources' folder
    Spoilt how;
    int resource;          // a resource limit the child sets first (its sources are read only then)
    const char* expected;  // the class line of the error; "" for none
  };
  const Case cases[] = {
      {"every source readable", "", Spoilt::kNot, -1, ""},
      {"meminfo a folder", "meminfo", Spoilt::kFolder, -1, "EInOutError: Access denied"},
      {"meminfo a device error", "meminfo", Spoilt::kDeviceError, -1,
       "EInOutError: Unknown Run-Time error : 005"},
      {"cgroup list a device error", "cgroup", Spoilt::kDeviceError, -1,
       "EInOutError: Unknown Run-Time error : 005"},
      {"v2 memory.max a folder", "cg/app/memory.max", Spoilt::kFolder, -1,
       "EInOutError: Access denied"},
      {"v2 memory.current a device error", "cg/app/memory.current", Spoilt::kDeviceError, -1,
       "EInOutError: Unknown Run-Time error : 005"},
      {"v2 memory.stat a folder", "cg/app/memory.stat", Spoilt::kFolder, -1,
       "EInOutError: Access denied"},
      {"v2 memory.max of the parent a folder", "cg/memory.max", Spoilt::kFolder, -1,
       "EInOutError: Access denied"},
      {"v1 limit a device error", "cg1/app/memory.limit_in_bytes", Spoilt::kDeviceError, -1,
       "EInOutError: Unknown Run-Time error : 005"},
      {"v1 usage a folder", "cg1/app/memory.usage_in_bytes", Spoilt::kFolder, -1,
       "EInOutError: Access denied"},
      {"v1 memory.stat a device error", "cg1/app/memory.stat", Spoilt::kDeviceError, -1,
       "EInOutError: Unknown Run-Time error : 005"},
      {"maps under an address-space limit", "maps", Spoilt::kDeviceError, RLIMIT_AS,
       "EInOutError: Unknown Run-Time error : 005"},
      {"status under a data limit", "status", Spoilt::kFolder, RLIMIT_DATA,
       "EInOutError: Access denied"},
      {"no descriptor left", "", Spoilt::kNot, RLIMIT_NOFILE, "EInOutError: Too many open files"},
  };
  // The sanitizers' runtime opens files of its own, and fails where none can be opened.
  const bool sanitized = std::getenv("GT_SANITIZED") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (sanitized && c.resource == RLIMIT_NOFILE) continue;
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'/*").c_str()), 0);
    put("meminfo", kMeminfo);
    put("cgroup", "0::/app\n4:memory:/app\n");
    put("cg/memory.max", "max\n");
    put("cg/app/memory.max", "1000000\n");
    put("cg/app/memory.current", "10\n");
    put("cg/app/memory.stat", "inactive_file 0\n");
    put("cg1/app/memory.limit_in_bytes", "1000000\n");
    put("cg1/app/memory.usage_in_bytes", "10\n");
    put("cg1/app/memory.stat", "total_inactive_file 0\n");
    put("maps", "7f0000000000-7f0000100000 rw-p 00000000 00:00 0\n");
    put("status", "VmData:\t    1024 kB\n");
    const std::string spoilt = dir_ + "/" + c.file;
    if (c.how != Spoilt::kNot) {
      ASSERT_EQ(unlink(spoilt.c_str()), 0);
    }
    if (c.how == Spoilt::kFolder) {
      ASSERT_EQ(mkdir(spoilt.c_str(), 0700), 0);
    }
    if (c.how == Spoilt::kDeviceError) {
      ASSERT_EQ(symlink("/proc/self/mem", spoilt.c_str()), 0);
    }
    EXPECT_EQ(error_in_child(c.resource), c.expected);
  }
}

// Where meminfo is missing, a failed sysinfo(2) is an error as well.
TEST_F(MemoryLimitTest, FailedSystemCountIsAnError) {
  test_seams().sysinfo = {true, ENOSYS, 0, 0};
  EXPECT_EQ(error_in_child(-1), "EInOutError: Unknown Run-Time error : 038");
  put("meminfo", kMeminfo);  // not asked when MemTotal is there
  EXPECT_EQ(error_in_child(-1), "");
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
  // Under a data limit of 1 TiB the sanitizers' runtime, whose shadow memory alone lies far
  // beyond it, cannot map a new page of its records; whether the child needs one depends on how
  // full they were at the fork.
  if (std::getenv("GT_SANITIZED") != nullptr)
    GTEST_SKIP() << "the sanitizers' runtime cannot map its own memory under the limit";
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
  // Under a limit of 1 TiB the child cannot map anything more, and the sanitizers' runtime maps
  // its records as it goes (their shadow memory alone lies far beyond the limit).
  if (std::getenv("GT_SANITIZED") != nullptr)
    GTEST_SKIP() << "the sanitizers' runtime cannot map its own memory under the limit";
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
