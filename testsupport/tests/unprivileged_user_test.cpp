// The unprivileged user's trial: it passes what that user can reach and names what it cannot, so
// that a test skips only where it must; the copies it runs are open to that user.
#include "testsupport/unprivileged_user.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gt::testsupport {
namespace {

using ::testing::HasSubstr;

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(UnprivilegedUser, AnotherUserThanRootIsRefusedTheSwitch) {
  if (geteuid() == 0) GTEST_SKIP() << "root may switch to any user";
  const ReachableCopies copies;
  EXPECT_THAT(why_unprivileged_user_cannot_run(copies.path()),
              HasSubstr("switching to uid 65534 is not permitted here"));
}

// The trial as `folder` and `executable` meet it: "" or a part of the sentence it must give.
struct Trial {
  std::string folder, executable, expected;
};

void expect_trials(const std::vector<Trial>& trials) {
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.folder + " " + t.executable);
    const std::string why = why_unprivileged_user_cannot_run(t.folder, t.executable);
    if (t.expected.empty()) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_THAT(why, HasSubstr(t.expected));
    }
  }
}

TEST(UnprivilegedUser, TheTrialEntersTheFoldersTheUserCanEnterOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can switch to another user";
  const ReachableCopies copies;
  const std::string switched = why_unprivileged_user_cannot_run(copies.path());
  if (switched.find("not permitted") != std::string::npos) GTEST_SKIP() << switched;
  EXPECT_EQ(mode_of(copies.path()), 0755u);
  const TempFolder closed(kSharedTempFolder);  // mode 0700, root's
  copies.write("inner/file", "");
  ASSERT_EQ(chmod(copies.file("inner").c_str(), 0711), 0);
  expect_trials({
      {copies.path(), "", ""},
      {copies.file("inner"), "", ""},  // passing is enough, reading is not needed
      {closed.path(), "", "uid 65534 cannot enter " + closed.path() + " (Permission denied)"},
      {copies.file("missing"), "", "(No such file or directory)"},
  });
}

TEST(UnprivilegedUser, TheTrialExecutesTheCopiesAndNamesWhatTheUserCannotExecute) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can switch to another user";
  const ReachableCopies copies;
  const std::string runs = copies.copy("/bin/true");
  EXPECT_EQ(mode_of(runs), 0755u);
  const std::string reachable = why_unprivileged_user_cannot_run(copies.path(), runs);
  if (!reachable.empty()) GTEST_SKIP() << reachable;
  const TempFolder closed(kSharedTempFolder);  // mode 0700, root's
  const std::string out_of_reach = closed.file("true");
  std::filesystem::copy_file(runs, out_of_reach);
  ASSERT_EQ(chmod(out_of_reach.c_str(), 0755), 0);
  const std::string not_executable = copies.file("not-executable");
  copies.write("not-executable", "#!/bin/sh\n");
  ASSERT_EQ(chmod(not_executable.c_str(), 0744), 0);
  expect_trials({
      {copies.path(), runs, ""},
      {closed.path(), runs, "uid 65534 cannot enter " + closed.path()},
      {copies.path(), out_of_reach, "uid 65534 cannot execute " + out_of_reach},
      {copies.path(), not_executable, "uid 65534 cannot execute " + not_executable},
      {copies.path(), copies.file("missing"), "(No such file or directory)"},
  });
}

}  // namespace
}  // namespace gt::testsupport
