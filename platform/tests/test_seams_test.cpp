// The test seams: the one structure drives the layer's failures and settings, and assigning the
// defaults back undoes every field at once.
#include "platform/test_seams.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/memory_limit.h"
#include "platform/output_file.h"
#include "platform/system_calls.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

class TestSeamsTest : public ::testing::Test {
 protected:
  void TearDown() override { test_seams() = {}; }
};

std::string failure_of_writing(const std::string& name) {
  try {
    auto out = OutputFile::create(name);
    out->write("abc");
    out->close();
  } catch (const text::RunError& e) {
    return e.what();
  }
  return "no failure";
}

// The failure set in the seam hits the counted file operation it names, once.
TEST_F(TestSeamsTest, TheFileFailureSeamFailsTheNamedOperationOnce) {
  testsupport::WorkingFolder folder;
  test_seams().file_failure.fail(3, ENOSPC);  // the folder, the entry, then the creation
  EXPECT_EQ(failure_of_writing("out.txt"), "EInOutError: Disk Full");
  EXPECT_EQ(test_seams().file_failure.counted, 3);
  EXPECT_FALSE(folder.exists("out.txt"));
  EXPECT_EQ(failure_of_writing("out.txt"), "no failure");
  EXPECT_EQ(folder.read("out.txt"), "abc");
}

// Several failures set together each hit their own operation once, counted from the same start;
// a second failure set at an operation already taken never fires.
TEST_F(TestSeamsTest, SeveralFileFailuresEachHitTheirOperationOnce) {
  FileFailure& failure = test_seams().file_failure;
  failure.fail(2, EIO);
  failure.also_fail(4, ENOSPC);
  failure.also_fail(2, EACCES);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(failure.count());
  EXPECT_EQ(seen, (std::vector<int>{0, EIO, 0, ENOSPC, 0, 0}));
  EXPECT_EQ(failure.counted, 6);
  failure.fail(0, 0);
  EXPECT_EQ(failure.count(), 0);
  EXPECT_EQ(failure.counted, 1);
}

// The quiet calls of the table (a release, a removal, the probes) are never counted nor failed,
// and leave errno as it was: a failure set for the next counted call waits for it.
TEST_F(TestSeamsTest, QuietSystemCallsAreNeitherCountedNorFailed) {
  testsupport::WorkingFolder folder;
  folder.write("gone.txt", "x");
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  test_seams().file_failure.fail(1, ENOSPC);
  errno = EDOM;
  sys::release(fd);
  sys::remove_quietly(AT_FDCWD, "gone.txt");
  EXPECT_TRUE(sys::exists("."));
  EXPECT_FALSE(sys::exists("gone.txt"));
  EXPECT_FALSE(sys::has_attribute(0, "user.none"));
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(test_seams().file_failure.counted, 0);
  // The working folder's open, the first counted call of a report, takes the failure.
  EXPECT_EQ(failure_of_writing("out.txt"), "EInOutError: Disk Full");
  EXPECT_EQ(failure_of_writing("out.txt"), "no failure");
}

TEST_F(TestSeamsTest, TheDefaultsUndoEveryField) {
  testsupport::WorkingFolder folder;
  test_seams().file_failure.fail(1, EIO);
  test_seams().memory_limit = 77;
  test_seams().report_pause = ReportPause::kWriting;
  test_seams().cpu_topology = "/nonexistent";
  test_seams().progress.enabled = false;
  test_seams().sysinfo = {true, ENOSYS, 1, 1};
  EXPECT_EQ(memory_limit(), 77u);

  test_seams() = {};
  EXPECT_EQ(failure_of_writing("out.txt"), "no failure");
  EXPECT_NE(memory_limit(), 77u);
  EXPECT_EQ(test_seams().report_pause, ReportPause::kNone);
  EXPECT_EQ(test_seams().cpu_topology, "/sys/devices/system/cpu");
  EXPECT_TRUE(test_seams().progress.enabled);
  EXPECT_FALSE(test_seams().sysinfo.replace);
}

}  // namespace
}  // namespace gt::platform
