// The test seams: the one structure drives the layer's failures and settings, and assigning the
// defaults back undoes every field at once.
#include "platform/test_seams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/memory_limit.h"
#include "platform/output_file.h"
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

TEST_F(TestSeamsTest, TheDefaultsUndoEveryField) {
  testsupport::WorkingFolder folder;
  test_seams().file_failure.fail(1, EIO);
  test_seams().memory_limit = 77;
  test_seams().report_pause = ReportPause::kWriting;
  test_seams().cpu_topology = "/nonexistent";
  test_seams().progress.enabled = false;
  EXPECT_EQ(memory_limit(), 77u);

  test_seams() = {};
  EXPECT_EQ(failure_of_writing("out.txt"), "no failure");
  EXPECT_NE(memory_limit(), 77u);
  EXPECT_EQ(test_seams().report_pause, ReportPause::kNone);
  EXPECT_EQ(test_seams().cpu_topology, "/sys/devices/system/cpu");
  EXPECT_TRUE(test_seams().progress.enabled);
}

}  // namespace
}  // namespace gt::platform
