// A failure injected at each file operation of a run in turn (GT_FAIL_FILE_OP), for the plain
// TXT run and for every other way of the scratch file and the report: the named files of a file
// system without unnamed files, a report written in place, reached through links, on standard
// output through /proc, or given the older report's owner. Every failure ends with the report
// and leaves no file behind that was not there before.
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

namespace gt::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// A failure injected at each file operation of a run with output kind TXT in turn, until a run
// meets no failure. The data file's open fails like a missing file; every other failure ends
// with the report, leaves no file behind and touches no file the run had not yet reached.
TEST(Faults, InjectedFailureAtEachFileOperationOfATxtRun) {
  const std::string data = "TXT\n10 4\n2\n2 1 5\n1 -1 1\n";
  const std::string earlier = "an earlier report\n";
  const std::string input = "dati.txt\nn\nn\n\n\n";
  int failing_runs = 0;
  int replaced_by_failing_runs = 0;
  bool completed = false;
  for (int op = 1; op <= 500 && !completed; ++op) {
    SCOPED_TRACE("GT_FAIL_FILE_OP=" + std::to_string(op));
    Workdir dir;
    dir.write("dati.txt", data);
    dir.write("output.txt", earlier);
    const bool data_open = op <= kDataOpenCalls;
    ProgramRun run = run_program(dir, data_open ? "dati.txt\n" : input,
                                 {"GT_FAIL_FILE_OP=" + std::to_string(op)});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    EXPECT_EQ(dir.read("dati.txt"), data);
    if (run.status == 0) {
      completed = true;
      EXPECT_EQ(run.err, "");
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 = "));
      break;
    }
    ++failing_runs;
    if (data_open) {
      expect_report(run, "EInOutError: Read past end of file");
      EXPECT_EQ(run.out.substr(run.out.find(kPrompt)),
                std::string(kPrompt) + "dati.txt\n" + kMissing + kPrompt);
      EXPECT_EQ(dir.read("output.txt"), earlier);
      continue;
    }
    expect_report(run, "EInOutError: Unknown Run-Time error : 005");
    // The report writer comes after the pause for the results; before it, output.txt stays.
    if (run.out.find(kPause) == std::string::npos) {
      EXPECT_EQ(dir.read("output.txt"), earlier);
    }
    // The report is replaced whole: only the failures after its rename (the folder's open and
    // sync, the close) find the new one in place; every other keeps the earlier one.
    if (dir.read("output.txt") != earlier) {
      ++replaced_by_failing_runs;
      EXPECT_THAT(dir.read("output.txt"), EndsWith(" secondi.\r\n"));
    }
  }
  EXPECT_EQ(replaced_by_failing_runs, 3);
  EXPECT_TRUE(completed);
  // The load, the scratch round trip and the report each take several operations.
  EXPECT_GE(failing_runs, 10);
}

// The ways of the report and the scratch file that a plain TXT run does not take, each with a
// failure injected at each of its file operations in turn from `first_op` (those before it are
// the TXT run's, failed above) until a run meets no failure. Every failing run ends with the
// report and leaves the folder's names as they were.
struct OtherWay {
  std::string name;
  std::function<void(const Workdir&)> setup;  // besides dati.txt
  std::vector<std::string> names;             // the folder's names before and after
  std::string held;                           // failures every run of the way carries
  int first_op;
  std::vector<int> skipped;  // the operations that `held` fails already
  bool needs_root = false;   // a replacement whose owner differs from the run's
};

std::vector<OtherWay> other_ways() {
  const int named_scratch_calls = 2;  // its creation and its unlinking
  const int named_creation = kReportCreation + named_scratch_calls;
  return {
      {"named scratch file and named replacement",
       [](const Workdir& dir) { dir.write("output.txt", kOlderReport); },
       {"dati.txt", "output.txt"},
       std::to_string(kScratchOpen) + ":" + std::to_string(EOPNOTSUPP) + "," +
           std::to_string(named_creation) + ":" + std::to_string(EOPNOTSUPP),
       kScratchOpen + 1,
       {named_creation}},
      {"report written in place",
       [](const Workdir& dir) {
         dir.write("output.txt", kOlderReport);
         if (link(dir.file("output.txt").c_str(), dir.file("altro.txt").c_str()) != 0) {
           FAIL() << "link";
         }
       },
       {"altro.txt", "dati.txt", "output.txt"},
       "",
       kReportOpen,
       {}},
      {"report reached through an absolute link and a parent folder",
       [](const Workdir& dir) {
         ::mkdir(dir.file("sub").c_str(), 0755);
         dir.write("sub/rapporto.txt", kOlderReport);
         const std::string text = dir.file("sub") + "/../sub/rapporto.txt";
         if (symlink(text.c_str(), dir.file("output.txt").c_str()) != 0) FAIL() << "symlink";
       },
       {"dati.txt", "output.txt", "sub"},
       "",
       kReportOpen,
       {}},
      {"report on standard output through /proc",
       [](const Workdir& dir) {
         if (symlink("/dev/stdout", dir.file("output.txt").c_str()) != 0) FAIL() << "symlink";
       },
       {"dati.txt", "output.txt"},
       "",
       kReportOpen,
       {}},
      {"replacement given the older report's owner",
       [](const Workdir& dir) {
         dir.write("output.txt", kOlderReport);
         if (chown(dir.file("output.txt").c_str(), 65534, 65534) != 0) FAIL() << "chown";
       },
       {"dati.txt", "output.txt"},
       "",
       kReportOpen,
       {},
       true},
  };
}

void PrintTo(const OtherWay& way, std::ostream* os) { *os << way.name; }

class InjectedFailure : public ::testing::TestWithParam<OtherWay> {};

TEST_P(InjectedFailure, AtEachFileOperationOfTheWay) {
  const std::string input = "dati.txt\nn\nn\n\n\n";
  const OtherWay& way = GetParam();
  if (way.needs_root && geteuid() != 0) GTEST_SKIP() << "only root gives a file another owner";
  int failing_runs = 0;
  bool completed = false;
  for (int op = way.first_op; op <= 500 && !completed; ++op) {
    if (std::find(way.skipped.begin(), way.skipped.end(), op) != way.skipped.end()) continue;
    const std::string failures = (way.held.empty() ? "" : way.held + ",") + std::to_string(op);
    SCOPED_TRACE("GT_FAIL_FILE_OP=" + failures);
    Workdir dir;
    dir.write("dati.txt", kTxt2);
    way.setup(dir);
    ProgramRun run = run_program(dir, input, {"GT_FAIL_FILE_OP=" + failures});
    EXPECT_EQ(dir.names(), way.names);
    EXPECT_EQ(dir.read("dati.txt"), kTxt2);
    if (run.status == 0) {
      completed = true;
      EXPECT_EQ(run.err, "");
      EXPECT_THAT(run.out, EndsWith(std::string(kClosing) + "\n"));
      break;
    }
    ++failing_runs;
    expect_report(run, "EInOutError: Unknown Run-Time error : 005");
  }
  EXPECT_TRUE(completed);
  EXPECT_GE(failing_runs, 5);
}

INSTANTIATE_TEST_SUITE_P(Ways, InjectedFailure, ::testing::ValuesIn(other_ways()),
                         case_name<OtherWay>);

}  // namespace
}  // namespace gt::testing
