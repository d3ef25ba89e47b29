// Processor counts: NUMCPU's counts from a scripted CPU topology and the affinity mask, and the
// work pool's count from the affinity set.
#include "platform/cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/test_seams.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Builds a made-up CPU topology tree in a temporary folder and points the process-wide
// cpu_topology seam at it, so the counts come from files the test wrote. put() writes one file and
// cpu() the package and core ids of one processor; a test lays these down first and then asks
// TNumCPULib for its counts. The plain TEST cases at the end do without the tree and read the real
// machine.
class CpuCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    test_seams().cpu_topology = root_;
  }
  // The seam outlives the test, so it goes back to the default taken from a fresh TestSeams;
  // otherwise later tests would still look in this folder.
  void TearDown() override { test_seams().cpu_topology = TestSeams{}.cpu_topology; }
  void put(const std::string& rel, const std::string& bytes) {
    std::string path = root_ + "/" + rel;
    // An ofstream does not create missing parent folders, so the shell makes them first.
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
    std::ofstream(path) << bytes;
  }
  void cpu(int n, int package, int core) {
    std::string t = "cpu" + std::to_string(n) + "/topology/";
    put(t + "physical_package_id", std::to_string(package) + "\n");
    put(t + "core_id", std::to_string(core) + "\n");
  }

  testsupport::TempFolder folder_;
  std::string root_;
};

// Only a RunError becomes text; an exception of another type passes through and fails the test.
template <typename F>
std::string failure_of(F f) {
  try {
    f();
  } catch (const text::RunError& e) {
    return e.what();
  }
  return "no failure";
}

TEST_F(CpuCountTest, TwoCores) {
  put("present", "0-1\n");
  cpu(0, 0, 0);
  cpu(1, 0, 1);
  EXPECT_EQ(TNumCPULib::GetLogicalCPUCount(), 2u);
  EXPECT_EQ(TNumCPULib::GetPhysicalCPUCount(), 2u);
}

TEST_F(CpuCountTest, FourCoresOfTwoThreads) {
  put("present", "0-7\n");
  // CPUs 0 and 4 share core 0, 1 and 5 share core 1, and so on: eight processors, four distinct
  // cores.
  for (int n = 0; n < 8; ++n) cpu(n, 0, n % 4);
  EXPECT_EQ(TNumCPULib::GetLogicalCPUCount(), 8u);
  EXPECT_EQ(TNumCPULib::GetPhysicalCPUCount(), 4u);
}

// Regression (cores counted by core id alone): core 0 of two packages are two cores.
TEST_F(CpuCountTest, EqualCoreIdsInTwoPackagesAreTwoCores) {
  put("present", "0,2-3\n");
  cpu(0, 0, 0);
  cpu(2, 1, 0);
  cpu(3, 1, 0);
  EXPECT_EQ(TNumCPULib::GetLogicalCPUCount(), 3u);
  EXPECT_EQ(TNumCPULib::GetPhysicalCPUCount(), 2u);
}

TEST_F(CpuCountTest, WithoutAPresentListTheCpuFoldersAreScanned) {
  cpu(0, 0, 0);
  cpu(1, 0, 0);
  cpu(10, 0, 1);
  // These names also start with "cpu" but have no number after it, so they must not raise the
  // count of three.
  put("cpufreq/policy0/x", "");
  put("cpuidle/x", "");
  put("online", "0-1,10\n");
  EXPECT_EQ(TNumCPULib::GetLogicalCPUCount(), 3u);
  EXPECT_EQ(TNumCPULib::GetPhysicalCPUCount(), 2u);
}

TEST_F(CpuCountTest, AnOfflineCpuWithoutTopologyHasNoRecord) {
  put("present", "0-2\n");
  cpu(0, 0, 0);
  cpu(1, 0, 1);
  // CPU 2 is in the present list but has no topology folder: it is left out of both counts and
  // raises no error.
  put("cpu2/online", "0\n");
  EXPECT_EQ(TNumCPULib::GetLogicalCPUCount(), 2u);
  EXPECT_EQ(TNumCPULib::GetPhysicalCPUCount(), 2u);
}

TEST_F(CpuCountTest, WithoutRecordsTheAffinityMaskCounts) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  uint32_t low32 = 0;
  // Only CPUs 0 to 31 are expected to count: a mask of CPUs 0-39 gives 32.
  for (int i = 0; i < 32; ++i) low32 += CPU_ISSET(i, &mask) ? 1 : 0;

  for (const char* root : {"/nonexistent/cpu", ""}) {
    SCOPED_TRACE(root);
    test_seams().cpu_topology = *root ? std::string(root) : root_;  // empty folder
    EXPECT_EQ(TNumCPULib::GetLogicalCPUCount(), low32);
    EXPECT_EQ(TNumCPULib::GetPhysicalCPUCount(), 0u);
  }
}

TEST_F(CpuCountTest, AnUnreadableOrGarbledRecordIsAnOsError) {
  struct Case {
    const char* name;
    const char* core_id;  // null: core_id is a folder, which cannot be read
    const char* present;
    const char* expected;
  };
  const Case cases[] = {
      {"folder", nullptr, "0-1\n", "EOSError: System error, (OS Code 21):\nIs a directory"},
      {"garbage", "abc\n", "0-1\n", "EOSError: An operating system call failed."},
      {"empty", "", "0-1\n", "EOSError: An operating system call failed."},
      {"present garbled", "0\n", "zero\n", "EOSError: An operating system call failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case, whose core_id folder would block writing a file of that name.
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'/*").c_str()), 0);
    put("present", c.present);
    cpu(0, 0, 0);
    put("cpu1/topology/physical_package_id", "0\n");
    if (c.core_id) {
      put("cpu1/topology/core_id", c.core_id);
    } else {
      // Reading a folder fails with EISDIR, code 21 on Linux, even for root.
      ASSERT_EQ(mkdir((root_ + "/cpu1/topology/core_id").c_str(), 0755), 0);
    }
    EXPECT_EQ(failure_of([] { TNumCPULib::GetLogicalCPUCount(); }), c.expected);
    EXPECT_EQ(failure_of([] { TNumCPULib::GetPhysicalCPUCount(); }), c.expected);
  }
}

// The work pool's count follows the affinity set of the calling thread, narrowed or not.
TEST(UsableProcessors, FollowTheAffinitySet) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(usable_processors(), static_cast<uint32_t>(CPU_COUNT(&saved)));

  // The search ends because a running thread has at least one allowed CPU.
  int last = CPU_SETSIZE - 1;
  while (!CPU_ISSET(last, &saved)) --last;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const uint32_t narrowed = usable_processors();
  // The mask is restored before the check, so later tests do not run pinned to one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(narrowed, 1u);
}

TEST(CpuCount, TheMachineHasAtLeastOneProcessor) {
  EXPECT_GE(TNumCPULib::GetLogicalCPUCount(), 1u);
  // The physical count can be 0 without topology records, so it is only bounded from above.
  EXPECT_GE(TNumCPULib::GetLogicalCPUCount(), TNumCPULib::GetPhysicalCPUCount());
}

}  // namespace
}  // namespace gt::platform
