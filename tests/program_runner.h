// Runs the built program in a fresh temporary folder with a scripted standard input and keeps
// what it wrote, its exit status and the files it left.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_folder.h"
#include "testsupport/unprivileged_user.h"

namespace gt::testing {

struct ProgramRun {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number when killed by a signal
  bool timed_out = false;
  int signal = 0;              // the signal that killed the program, 0 when it exited by itself
  long peak_resident_kib = 0;  // with RunOptions::peak_resident: the program's peak, in KiB
  // With RunOptions::unprivileged: why the program could not be run as that user (a sentence
  // for GTEST_SKIP), and then nothing else is set; empty when it ran.
  std::string not_run;
};

// The folder a program runs in: a temporary folder that takes the examples too. One for the
// unprivileged user is made under testsupport::kSharedTempFolder.
class Workdir : public testsupport::TempFolder {
 public:
  using TempFolder::TempFolder;
  // Copies a file of examples/ into the folder.
  void add_example(const std::string& name) const;
};

// Where the program's standard output goes.
enum class StdoutKind {
  kCaptured,    // a file that the harness reads back
  kClosed,      // descriptor 1 closed
  kBrokenPipe,  // a pipe whose reading end is already closed
  kDiskFull,    // /dev/full
  kNullDevice,  // /dev/null: written and gone
  // A pipe set non-blocking, whose reader takes a little at a time with pauses in between, so
  // that the program meets a full pipe (EAGAIN) again and again. Read back like a file.
  kSlowNonBlockingPipe,
};

struct RunOptions {
  std::vector<std::string> env;  // extra environment entries "NAME=value"
  int timeout_seconds = 60;
  StdoutKind stdout_kind = StdoutKind::kCaptured;
  uint64_t address_space_limit = 0;  // RLIMIT_AS of the program in bytes; 0 leaves it alone
  uint64_t data_limit = 0;           // RLIMIT_DATA of the program in bytes; 0 leaves it alone
  std::string cgroup_procs;          // the cgroup.procs file of a cgroup the program joins first
  uint64_t file_size_limit = 0;      // RLIMIT_FSIZE of the program in bytes; 0 leaves it alone
  // RLIMIT_NOFILE of the program, its standard streams its only descriptors; 0 leaves both alone.
  uint64_t open_files_limit = 0;
  // Standard input a pipe that stays open after `input`, for RunningProgram::feed().
  bool input_stays_open = false;
  bool program_proper = false;  // the program itself even where `env` sets a test hook
  // Signals the program inherits as ignored (as from nohup, or a shell's background job); every
  // other signal comes with its default action.
  std::vector<int> ignored_signals;
  bool stderr_to_stdout = false;  // standard error on the same descriptor as standard output
  // The program runs as uid and gid 65534 with no supplementary groups (the launcher must be
  // root): a copy of it in a folder that user can enter (testsupport/unprivileged_user.h),
  // tried first. When the user cannot reach the copy or the working folder, or may not be
  // switched to, the program is not started and ProgramRun::not_run says why.
  bool unprivileged = false;
  std::vector<std::string> args;  // command-line arguments after the program's name
  bool test_build = false;        // the test build even where `env` sets no test hook
  bool peak_resident = false;     // measure the program's peak resident size (its rusage)
};

// The built program, or its test build that takes GT_MEMORY_LIMIT and GT_FAIL_FILE_OP from
// the environment (platform/test_hooks.h).
std::string program_path(bool with_test_hooks = false);

// Starts the program in `dir` (its test build when `env` sets one of its hooks) with `input` on
// standard input, extra environment entries "NAME=value", and waits at most `timeout_seconds`.
ProgramRun run_program(const Workdir& dir, const std::string& input,
                       const std::vector<std::string>& env = {}, int timeout_seconds = 60);
ProgramRun run_program(const Workdir& dir, const std::string& input, const RunOptions& options);

// The program started and left running, for tests that act on it while it works.
class RunningProgram {
 public:
  RunningProgram(const Workdir& dir, const std::string& input, const RunOptions& options = {});
  ~RunningProgram();  // kills the program if it still runs
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // What the program has written to its standard output so far.
  std::string out() const;
  // The pid of the program.
  pid_t pid() const { return pid_; }
  // More standard input (with RunOptions::input_stays_open); the pipe closes in finish().
  void feed(const std::string& input);
  // True while the program holds open a file of `dir` that has no name: the scratch file.
  bool holds_unnamed_file_in(const Workdir& dir) const;
  // Polls `condition` every millisecond; true once it holds, false when the program ended or
  // `timeout_seconds` passed first.
  bool wait_until(const std::function<bool()>& condition, int timeout_seconds);
  void send_signal(int sig);
  // True while the program is stopped (by SIGSTOP, as the test build's report pause does).
  bool stopped() const;
  // Waits for the end (killing the program after `timeout_seconds`) and collects the run.
  ProgramRun finish(int timeout_seconds);

 private:
  bool running();
  void read_slowly(int fd);
  pid_t pid_ = -1;
  int input_ = -1;  // the writing end of a standard input that stays open
  int wstatus_ = 0;
  std::string not_run_;  // why an unprivileged run was not started; empty when it was
  std::unique_ptr<testsupport::ReachableCopies> copies_;  // what the unprivileged user runs
  bool peak_resident_ = false;
  bool ended_ = false;
  StdoutKind stdout_kind_;
  std::unique_ptr<Workdir> io_;  // the capture files, apart from the program's own
  std::thread slow_reader_;      // for StdoutKind::kSlowNonBlockingPipe
  mutable std::mutex piped_lock_;
  std::string piped_;  // what the slow reader has read
};

// n rows of small whole numbers, n coefficients and a right-hand side each, diagonally dominant,
// as a data file holds them; `shift` gives another system of the same kind.
std::string diagonal_rows(int n, int shift = 0);

// Splits a text into its lines (without their line ends).
std::vector<std::string> lines_of(const std::string& text);

// A transcript with its clock-dependent lines (the elapsed time, the date and time) made steady,
// so that two runs of the same dialogue compare byte for byte.
std::string steady(const std::string& out);

// The run-time error report: status 217, first line, class line, address lines, empty line.
void expect_report(const ProgramRun& run, const std::string& class_line);

}  // namespace gt::testing
