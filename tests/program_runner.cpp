// Runs the built program in a child process with its standard streams on files or a closed
// descriptor, a time limit and the test hooks' environment.
#include "tests/program_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testsupport/default_signals.h"

namespace gt::testing {
namespace fs = std::filesystem;

// An example already in the folder is replaced, so adding the same name twice is harmless; a name
// that examples/ lacks makes copy_file throw, which fails the test there.
void Workdir::add_example(const std::string& name) const {
  fs::copy_file(std::string(GT_SOURCE_DIR) + "/examples/" + name, file(name),
                fs::copy_options::overwrite_existing);
}

namespace {

// A file that is missing or cannot be opened reads as an empty string, with no error; finish() and
// stopped() build on that.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Puts `fd` on descriptor `target` and closes the original.
void move_fd(int fd, int target) {
  // With both numbers equal dup2 would change nothing, and the close after it would shut the very
  // descriptor wanted.
  if (fd == target) return;
  dup2(fd, target);
  close(fd);
}

}  // namespace

std::string program_path(bool with_test_hooks) {
  return with_test_hooks ? GT_HOOKS_PROGRAM : GT_PROGRAM;
}

RunningProgram::RunningProgram(const Workdir& dir, const std::string& input,
                               const RunOptions& options)
    : peak_resident_(options.peak_resident),
      stdout_kind_(options.stdout_kind),
      io_(std::make_unique<Workdir>()) {
  bool hooks = false;
  for (const std::string& e : options.env) {
    // rfind with position 0 matches only at the start of the entry, so the hook's name must come
    // first: "GT_MEMORY_LIMIT=1000" selects the test build, "X=GT_MEMORY_LIMIT=1" does not.
    hooks = hooks || e.rfind("GT_MEMORY_LIMIT=", 0) == 0 || e.rfind("GT_FAIL_FILE_OP=", 0) == 0 ||
            e.rfind("GT_REPORT_PAUSE=", 0) == 0;
  }
  std::string program = program_path((hooks || options.test_build) && !options.program_proper);
  std::string launcher = GT_PEAK_RESIDENT;
  if (options.unprivileged) {
    // The build may lie where that user cannot go; it runs copies in a folder it can enter.
    try {
      copies_ = std::make_unique<testsupport::ReachableCopies>();
      program = copies_->copy(program);
      if (options.peak_resident) launcher = copies_->copy(launcher);
      not_run_ = testsupport::why_unprivileged_user_cannot_run(dir.path(), program);
    } catch (const std::runtime_error& e) {
      not_run_ = std::string("no copy of the program for the unprivileged user: ") + e.what();
    }
    if (!not_run_.empty()) {
      // No child exists and pid_ is still -1. Marking the run as ended keeps running(),
      // send_signal() and the destructor away from that value, since kill() with pid -1 signals
      // every process the caller may reach.
      ended_ = true;
      return;
    }
  }
  const char* binary = program.c_str();
  io_->write("stdin", input);
  const std::string in = io_->file("stdin"), out = io_->file("stdout"), err = io_->file("stderr");
  const std::string peak = io_->file("peak");
  io_->write("stdout", "");

  // -1 marks a pipe that was not asked for; the closing code in both processes tests for it.
  int input_pipe[2] = {-1, -1};
  if (options.input_stays_open && pipe(input_pipe) != 0) throw std::runtime_error("pipe failed");
  int broken[2] = {-1, -1};
  if (options.stdout_kind == StdoutKind::kBrokenPipe) {
    if (pipe(broken) != 0) throw std::runtime_error("pipe failed");
    close(broken[0]);  // nobody will ever read what the program writes
  }
  int slow[2] = {-1, -1};
  if (options.stdout_kind == StdoutKind::kSlowNonBlockingPipe) {
    // The flag belongs to the writing end alone: the program gets EAGAIN from a full pipe, while
    // read_slowly() still blocks on an empty one.
    if (pipe(slow) != 0 || fcntl(slow[1], F_SETFL, O_NONBLOCK) != 0) {
      throw std::runtime_error("pipe failed");
    }
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // From here to execv the child leaves only through _exit, so it neither flushes the test's
  // copied stdio buffers nor runs its exit handlers. Status 126 means the setup failed, 125 that
  // the user could not be switched, 127 that execv failed.
  if (pid_ == 0) {
    int fd0 = options.input_stays_open ? input_pipe[0] : open(in.c_str(), O_RDONLY);
    // Were the child to keep this end, the program would hold its own standard input open and
    // never meet end of file, even after finish() closes the parent's end.
    if (input_pipe[1] >= 0) close(input_pipe[1]);
    int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fd1 = -1;
    switch (options.stdout_kind) {
      case StdoutKind::kCaptured:
        fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
      case StdoutKind::kClosed:  // descriptor 1 is closed below
        break;
      case StdoutKind::kBrokenPipe:
        fd1 = broken[1];
        break;
      case StdoutKind::kDiskFull:
        fd1 = open("/dev/full", O_WRONLY);
        break;
      case StdoutKind::kNullDevice:
        fd1 = open("/dev/null", O_WRONLY);
        break;
      case StdoutKind::kSlowNonBlockingPipe:
        close(slow[0]);
        fd1 = slow[1];
        break;
    }
    const bool closed = options.stdout_kind == StdoutKind::kClosed;
    if (fd0 < 0 || (fd1 < 0 && !closed) || fd2 < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
    move_fd(fd0, 0);
    move_fd(fd2, 2);
    if (closed) {
      close(1);
    } else {
      move_fd(fd1, 1);
      // Done after descriptor 1 is in place, so that both share one file offset and their output
      // interleaves as written. With kClosed the option has no effect, and standard error still
      // goes to its own file.
      if (options.stderr_to_stdout) dup2(1, 2);
    }
    // The program meets the signals with their default actions, whatever the test runner set,
    // bar those the test has it inherit as ignored.
    testsupport::default_signal_actions();
    // This has to follow the reset above, which would undo it; an ignored signal stays ignored
    // across execv.
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    if (options.address_space_limit != 0) {
      // Soft and hard limit are set alike, so an unprivileged program cannot raise its own limit
      // again; limits carry over execv.
      rlimit limit{options.address_space_limit, options.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    if (!options.cgroup_procs.empty()) {
      char pid[24];
      const int length = std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
      // The child enters the cgroup before execv, so the program is accounted there from its first
      // instruction.
      int fd = open(options.cgroup_procs.c_str(), O_WRONLY);
      if (fd < 0 || ::write(fd, pid, static_cast<std::size_t>(length)) != length) _exit(126);
      close(fd);
    }
    if (options.data_limit != 0) {
      rlimit limit{options.data_limit, options.data_limit};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(126);
    }
    if (options.file_size_limit != 0) {
      rlimit limit{options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.open_files_limit != 0) {
      // Only the standard streams are inherited, so that the limit leaves what it says.
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      // Only the soft limit changes, so a value above the hard limit fails and ends the child with
      // 126. The limit counts the standard streams: 5 leaves the program descriptors 3 and 4.
      limit.rlim_cur = options.open_files_limit;
      if (close_range(3, ~0U, 0) != 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    // The switch comes after the capture files are open, the folder is entered and the cgroup is
    // joined, as those steps may need rights the unprivileged user lacks.
    if (options.unprivileged && !testsupport::become_unprivileged_user()) _exit(125);
    // putenv keeps the pointer instead of copying the text; the strings live in options.env, which
    // stays untouched until execv. Being in the child, this leaves the test's own environment
    // alone.
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    // With peak_resident, a small launcher runs the program and writes down its peak.
    std::vector<char*> argv;
    // The order is the launcher's command line: its own path, the file for the peak, then the
    // program and its arguments.
    if (options.peak_resident) {
      argv.push_back(const_cast<char*>(launcher.c_str()));
      argv.push_back(const_cast<char*>(peak.c_str()));
    }
    argv.push_back(const_cast<char*>(binary));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (broken[1] >= 0) close(broken[1]);
  if (slow[1] >= 0) {
    // The child must hold the only writing end; with this copy open the reader would never see end
    // of file, and joining its thread would hang.
    close(slow[1]);
    slow_reader_ = std::thread([this, fd = slow[0]] { read_slowly(fd); });
  }
  if (options.input_stays_open) {
    signal(SIGPIPE, SIG_IGN);  // a program that has ended makes feed() fail, not the test
    // With the parent's reading end gone, a write after the program has ended fails with EPIPE
    // instead of filling a pipe that nobody empties.
    close(input_pipe[0]);
    input_ = input_pipe[1];
    feed(input);
  }
}

// A pipe may take only part of the text, so the loop goes on from what was accepted, and it blocks
// while the pipe is full. A failed write drops the rest silently, and without an open input pipe
// nothing is sent.
void RunningProgram::feed(const std::string& input) {
  std::size_t done = 0;
  while (input_ >= 0 && done < input.size()) {
    ssize_t n = ::write(input_, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// Looks through the program's descriptors in /proc, where Linux shows an unlinked file as its old
// path plus " (deleted)". The folder's path must therefore be spelled as the kernel resolves it.
bool RunningProgram::holds_unnamed_file_in(const Workdir& dir) const {
  const std::string folder = "/proc/" + std::to_string(pid_) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return false;
  bool found = false;
  const std::string prefix = dir.path() + "/";
  const std::string deleted = " (deleted)";
  while (dirent* entry = readdir(fds)) {
    char target[4096];
    ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target);
    // "." and ".." are no links and drop out here, as does a descriptor closed since it was
    // listed.
    if (n <= 0) continue;
    const std::string link(target, static_cast<std::size_t>(n));
    if (link.rfind(prefix, 0) == 0 && link.size() > deleted.size() &&
        link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0) {
      found = true;
    }
  }
  closedir(fds);
  return found;
}

// Order matters: the kill closes the program's end of the slow pipe, which lets the reader finish,
// and a thread still joinable at destruction would terminate the test.
RunningProgram::~RunningProgram() {
  if (input_ >= 0) close(input_);
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &wstatus_, 0);
  }
  if (slow_reader_.joinable()) slow_reader_.join();  // the pipe's end came with the program's
}

// A reader that keeps the pipe full most of the time: 512 bytes, then a pause.
void RunningProgram::read_slowly(int fd) {
  char buf[512];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    {
      std::lock_guard<std::mutex> hold(piped_lock_);
      piped_.append(buf, static_cast<std::size_t>(n));
    }
    // The pause lies outside the lock, so out() is not held up by it. At 512 bytes per 500
    // microseconds the reader takes about 1 MB a second at most.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  close(fd);
}

bool RunningProgram::running() {
  if (ended_) return false;
  // A successful waitpid reaps the child, after which its pid may be given to another process;
  // ended_ stops later waits and signals from using it.
  if (waitpid(pid_, &wstatus_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

std::string RunningProgram::out() const {
  if (stdout_kind_ == StdoutKind::kSlowNonBlockingPipe) {
    std::lock_guard<std::mutex> hold(piped_lock_);
    return piped_;
  }
  return slurp(io_->file("stdout"));
}

bool RunningProgram::wait_until(const std::function<bool()>& condition, int timeout_seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    // The condition is tested before the program's state, so one that already holds counts even
    // when the program has ended.
    if (condition()) return true;
    if (!running() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool RunningProgram::stopped() const {
  if (ended_) return false;
  const std::string stat = slurp("/proc/" + std::to_string(pid_) + "/stat");
  // The state follows the command name, which ends at the last ')'.
  const std::string::size_type end = stat.rfind(')');
  // In "123 (name) T 1" the state stands two places after the bracket. The last bracket is sought
  // because the name itself may hold one.
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

void RunningProgram::send_signal(int sig) {
  if (!ended_) kill(pid_, sig);
}

ProgramRun RunningProgram::finish(int timeout_seconds) {
  // Closing the pipe gives the program end of file; one still reading its input would otherwise
  // wait until the time limit.
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
  ProgramRun run;
  if (!not_run_.empty()) {
    run.not_run = not_run_;
    return run;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &wstatus_, 0);
      ended_ = true;
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus_)) run.status = WEXITSTATUS(wstatus_);
  if (WIFSIGNALED(wstatus_)) {
    run.signal = WTERMSIG(wstatus_);
    // The shell's convention: a run killed at the time limit by SIGKILL, signal 9, reports 137.
    run.status = 128 + run.signal;
  }
  if (peak_resident_) run.peak_resident_kib = std::atol(slurp(io_->file("peak")).c_str());
  // Joined before out() is called, so that piped_ holds everything the program wrote.
  if (slow_reader_.joinable()) slow_reader_.join();
  if (stdout_kind_ == StdoutKind::kCaptured || stdout_kind_ == StdoutKind::kSlowNonBlockingPipe) {
    run.out = out();
  }
  run.err = slurp(io_->file("stderr"));
  return run;
}

ProgramRun run_program(const Workdir& dir, const std::string& input, const RunOptions& options) {
  RunningProgram program(dir, input, options);
  return program.finish(options.timeout_seconds);
}

ProgramRun run_program(const Workdir& dir, const std::string& input,
                       const std::vector<std::string>& env, int timeout_seconds) {
  RunOptions options;
  options.env = env;
  options.timeout_seconds = timeout_seconds;
  return run_program(dir, input, options);
}

std::string diagonal_rows(int n, int shift) {
  std::string s;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c <= n; ++c) {
      // Off the diagonal the values run from -3 to 3 for a shift of zero or more, so a row's other
      // coefficients sum to at most 3(n - 1) in size, below the 4n on the diagonal. With n = 2 and
      // shift 0 the rows are "8 -1 1" and "-2 8 2".
      s += std::to_string(c == r ? 4 * n : (r + 2 * c + shift) % 7 - 3);
      s += c == n ? '\n' : ' ';
    }
  }
  return s;
}

// A final line end adds no empty line, but an empty line before it counts: "a\n\n" gives "a" and
// "", and an empty text gives nothing.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string steady(const std::string& out) {
  std::string s = std::regex_replace(out, std::regex("Tempo di esecuzione: [0-9]+\\.[0-9]{3}"),
                                     "Tempo di esecuzione: T");
  return std::regex_replace(s, std::regex("Elaborazione effettuata il: [^\n]*"),
                            "Elaborazione effettuata il: D");
}

void expect_report(const ProgramRun& run, const std::string& class_line) {
  EXPECT_EQ(run.status, 217) << run.out << run.err;
  EXPECT_EQ(run.signal, 0);
  std::vector<std::string> lines = lines_of(run.err);
  // Stops here on a short report, since the checks below index the first three lines.
  ASSERT_GE(lines.size(), 4u) << run.err;
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex("An unhandled exception occurred at \\$[0-9A-F]{8}:")))
      << lines[0];
  EXPECT_EQ(lines[1], class_line);
  // The failing address heads the call chain.
  EXPECT_EQ(lines[2], "  " + lines[0].substr(35, 9));
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex("  \\$[0-9A-F]{8}"))) << lines[i];
  }
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(run.err.back(), '\n');
}

}  // namespace gt::testing
