// The report replaced whole by the built program: a kill or Ctrl-C inside its writing or after
// its rename, a lock held by another program, the older report's owner, group and mode, a
// read-only report, and links in a sticky, world-writable folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/fault_runs.h"
#include "tests/program_runner.h"
#include "testsupport/unprivileged_user.h"

namespace gt::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

bool folder_takes_unnamed_files(const Workdir& dir) {
  int fd = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Regression: a SIGKILL while the report was written left half a report that looked finished,
// in place of the complete older one. Killed inside the writing, the older report stays; killed
// right after the rename, the new report is there whole.
TEST(ReportReplacement, SigkillInsideTheWritingOrRightAfterTheRename) {
  const std::string data = "TXT\n40 20\n300\n" + diagonal_rows(300);  // some 3.6 MB of report
  Workdir alone_dir;
  alone_dir.write("dati.txt", data);
  const ProgramRun alone = run_program(alone_dir, "dati.txt\nn\nn\n\n\n", {}, 300);
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::string whole = steady_lines(alone_dir.read("output.txt"));
  for (const std::string pause : {"writing", "renamed"}) {
    SCOPED_TRACE(pause);
    Workdir dir;
    if (!folder_takes_unnamed_files(dir)) GTEST_SKIP() << "no unnamed files on this file system";
    dir.write("dati.txt", data);
    dir.write("output.txt", kOlderReport);
    RunOptions options;
    options.env = {"GT_REPORT_PAUSE=" + pause};
    options.timeout_seconds = 300;
    RunningProgram program(dir, "dati.txt\nn\nn\n\n\n", options);
    ASSERT_TRUE(program.wait_until([&] { return program.stopped(); }, 300));
    // Inside the writing the new report is an unnamed file of the folder.
    if (pause == "writing") {
      EXPECT_TRUE(program.holds_unnamed_file_in(dir));
    }
    program.send_signal(SIGKILL);
    const ProgramRun run = program.finish(60);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    if (pause == "writing") {
      EXPECT_EQ(dir.read("output.txt"), kOlderReport);
    } else {
      EXPECT_EQ(steady_lines(dir.read("output.txt")), whole);
    }
  }
}

// Ctrl-C inside the report's writing: the older report stays and nothing is left, also where
// the new file has a name from its creation (a file system without unnamed files).
TEST(ReportReplacement, SigintInsideTheWritingKeepsTheOlderReport) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named replacement" : "unnamed replacement");
    Workdir dir;
    dir.write("dati.txt", kTxt2);
    dir.write("output.txt", kOlderReport);
    RunOptions options;
    options.env = {"GT_REPORT_PAUSE=writing"};
    if (named) {
      options.env.push_back("GT_FAIL_FILE_OP=" + std::to_string(kReportCreation) + ":" +
                            std::to_string(EOPNOTSUPP));
    }
    RunningProgram program(dir, "dati.txt\nn\nn\n\n\n", options);
    ASSERT_TRUE(program.wait_until([&] { return program.stopped(); }, 60));
    EXPECT_EQ(dir.names().size(), named ? 3u : 2u);
    program.send_signal(SIGINT);
    program.send_signal(SIGCONT);
    const ProgramRun run = program.finish(60);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(dir.read("output.txt"), kOlderReport);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
  }
}

// Regression: while another program held a lock on output.txt, the run waited for it with the
// previous screen showing and no sign of why.
TEST(ReportReplacement, ALockHeldOnTheOlderReportDoesNotStopTheRun) {
  Workdir dir;
  dir.write("dati.txt", kTxt2);
  dir.write("output.txt", kOlderReport);
  const int held = open(dir.file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n", {}, 30);
  close(held);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
}

TEST(ReportReplacement, OwnerGroupAndModeOfTheOlderReportAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Workdir dir;
  dir.write("dati.txt", kTxt2);
  dir.write("output.txt", kOlderReport);
  ASSERT_EQ(chown(dir.file("output.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.file("output.txt").c_str(), 0604), 0);
  const ino_t older = inode_of(dir.file("output.txt"));
  const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st;
  ASSERT_EQ(stat(dir.file("output.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, older);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
}

// A user who may not write output.txt is refused before anything is written; the same user
// with a file it may write gets its report.
TEST(ReportReplacement, ReadOnlyReportIsRefusedForAnUnprivilegedUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the launcher must be root to run the program as another user";
  for (mode_t mode : {0444, 0644}) {
    SCOPED_TRACE(mode);
    Workdir dir(testsupport::kSharedTempFolder);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    dir.write("dati.txt", kTxt2);
    dir.write("output.txt", kOlderReport);
    ASSERT_EQ(chown(dir.file("output.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.file("output.txt").c_str(), mode), 0);
    RunOptions options;
    options.unprivileged = true;
    const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n", options);
    if (!run.not_run.empty()) GTEST_SKIP() << run.not_run;
    ASSERT_NE(run.status, 125) << "the switch to uid 65534 was refused after the trial";
    if (mode == 0444) {
      expect_report(run, "EInOutError: Access denied");
      EXPECT_THAT(run.out, EndsWith(std::string(kPause) + "\n\n"));
      EXPECT_EQ(dir.read("output.txt"), kOlderReport);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
  }
}

// Regression: in a sticky, world-writable folder an output.txt that another user had made a
// link to root's file was followed, and root's run replaced that file. One's own link there is
// followed, and the file it leads to is replaced whole and still reached through it.
TEST(ReportReplacement, LinksInAStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  for (bool planted : {true, false}) {
    SCOPED_TRACE(planted ? "another user's link" : "one's own link");
    Workdir elsewhere;
    elsewhere.write("secret.txt", "root's own\n");
    ASSERT_EQ(chmod(elsewhere.file("secret.txt").c_str(), 0600), 0);
    const ino_t older = inode_of(elsewhere.file("secret.txt"));
    Workdir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    dir.write("dati.txt", kTxt2);
    ASSERT_EQ(symlink(elsewhere.file("secret.txt").c_str(), dir.file("output.txt").c_str()), 0);
    if (planted) {
      ASSERT_EQ(lchown(dir.file("output.txt").c_str(), 65534, 65534), 0);
    }
    const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n");
    EXPECT_TRUE(is_symlink_to(dir, "output.txt", elsewhere.file("secret.txt")));
    EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"secret.txt"});
    if (planted) {
      expect_report(run, "EInOutError: Access denied");
      EXPECT_EQ(elsewhere.read("secret.txt"), "root's own\n");
      EXPECT_EQ(inode_of(elsewhere.file("secret.txt")), older);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
      EXPECT_NE(inode_of(elsewhere.file("secret.txt")), older);
      struct stat st;
      ASSERT_EQ(stat(elsewhere.file("secret.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
  }
}

}  // namespace
}  // namespace gt::testing
