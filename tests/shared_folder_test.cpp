// Runs of the built program sharing one folder: neither reads back the other's scratch file, and
// their reports never mix.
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

// Regression: two runs in one folder shared the scratch file's name, and one read back the
// other's coefficients: a wrong determinant, a solvable system declared NON RISOLVIBILE, or a
// singular one let through. A stand-in keeps replacing and creating temp.dat throughout a run;
// the run must see none of it, and must leave whatever the stand-in left.
TEST(SharedFolder, ScratchFileOfAnotherRunIsNeverReadBack) {
  const int n = 1200;
  std::string data = "VGA\n10 4\n" + std::to_string(n) + "\n" + diagonal_rows(n);
  const std::string input = "dati.txt\nn\nn\n\n\n";
  const std::string foreign = "1\r\n 0.00000000000000000000E+0000 ";
  RunOptions options;
  options.timeout_seconds = 600;

  Workdir alone_dir;
  alone_dir.write("dati.txt", data);
  const ProgramRun alone = run_program(alone_dir, input, options);
  ASSERT_EQ(alone.status, 0) << alone.err;

  Workdir dir;
  dir.write("dati.txt", data);
  std::atomic<bool> stop{false};
  std::atomic<bool> round_trip_seen{false};
  std::thread stand_in([&] {
    for (long i = 0; !stop.load(); ++i) {
      if (i % 2 == 0) {
        dir.write("temp.dat.new", foreign);
        std::rename(dir.file("temp.dat.new").c_str(), dir.file("temp.dat").c_str());
      } else {
        std::remove(dir.file("temp.dat").c_str());
        dir.write("temp.dat", foreign);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  RunningProgram program(dir, input, options);
  program.wait_until(
      [&] {
        if (program.holds_unnamed_file_in(dir)) round_trip_seen = true;
        return program.out().find(kGateQuestion) != std::string::npos;
      },
      600);
  const ProgramRun shared = program.finish(600);
  stop = true;
  stand_in.join();

  EXPECT_TRUE(round_trip_seen.load()) << "the round trip was never seen under way";
  EXPECT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(steady_lines(shared.out), steady_lines(alone.out));
  EXPECT_EQ(dir.read("temp.dat"), foreign);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "temp.dat"}));
}

// Regression: two runs writing output.txt at the same moment left one file mixing both reports.
// Both wait at the pause before the report and are released together; afterwards the file is
// one whole report of one of them.
TEST(SharedFolder, ReportsOfTwoRunsDoNotMix) {
  const int n = 300;
  auto system = [](int shift) {
    return "TXT\n40 20\n" + std::to_string(n) + "\n" + diagonal_rows(n, shift);
  };
  const std::string input = "\nn\nn\n";
  RunOptions options;
  options.timeout_seconds = 300;
  options.input_stays_open = true;

  // Each report alone, for comparison.
  std::string alone[2];
  for (int k = 0; k < 2; ++k) {
    Workdir own;
    own.write("dati.txt", system(k));
    ProgramRun run = run_program(own, "dati.txt\nn\nn\n\n\n", {}, options.timeout_seconds);
    ASSERT_EQ(run.status, 0) << run.err;
    alone[k] = steady_lines(own.read("output.txt"));
  }
  ASSERT_NE(alone[0], alone[1]);

  Workdir dir;
  dir.write("uno.txt", system(0));
  dir.write("due.txt", system(1));
  RunningProgram first(dir, "uno.txt" + input, options);
  RunningProgram second(dir, "due.txt" + input, options);
  for (RunningProgram* program : {&first, &second}) {
    ASSERT_TRUE(
        program->wait_until([&] { return program->out().find(kPause) != std::string::npos; }, 300));
  }
  first.feed("\n\n");
  second.feed("\n\n");
  const ProgramRun one = first.finish(300);
  const ProgramRun two = second.finish(300);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(two.status, 0) << two.err;
  const std::string report = steady_lines(dir.read("output.txt"));
  EXPECT_TRUE(report == alone[0] || report == alone[1]) << "the two reports are mixed";
}

}  // namespace
}  // namespace gt::testing
