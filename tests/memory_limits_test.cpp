// The built program under memory limits: every address-space and data limit across the edge
// where a run is refused ends with the refusal before the load's line or with a complete run,
// and a data file that claims a large n but ends at once takes memory only for what it holds.
// Under a descriptor limit the limits are read before the data file takes a descriptor, and
// limits that cannot be read end the run with their I/O error, never pass for none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_runner.h"

namespace gt::testing {
namespace {

using ::testing::EndsWith;

const char kLoadDone[] = " Lettura e controllo del file di input completata.";
const char kClosing[] = " Premere INVIO per chiudere il programma.\n\n";
constexpr uint64_t kMiB = uint64_t{1} << 20;

bool sanitized() { return std::getenv("GT_SANITIZED") != nullptr; }

// Regression: the matrices were filled with zeros before any value was read, so this 19-byte
// file took gigabytes and seconds before its report. The limit is the test build's, so that
// the machine's own memory does not refuse the run first.
TEST(MemoryLimits, FileThatEndsEarlyTakesMemoryOnlyForWhatItHolds) {
  Workdir dir;
  const std::string data = "VGA\n12 6\n12000\n1 2\n";
  ASSERT_EQ(data.size(), 19u);
  dir.write("dati.txt", data);
  RunOptions options;
  options.env = {"GT_MEMORY_LIMIT=1099511627776"};
  options.peak_resident = true;
  ProgramRun run = run_program(dir, "dati.txt\n", options);
  expect_report(run, "EInOutError: Invalid input");
  EXPECT_THAT(run.out, EndsWith(" Nome file dati input = dati.txt\n"));
  if (!sanitized()) {
    EXPECT_GT(run.peak_resident_kib, 0);
    EXPECT_LT(run.peak_resident_kib, 64 * 1024);
  }
}

// A data file that claims a system whose run needs some three times the machine's memory, its
// loaded matrix alone (10 bytes an entry) more than the machine holds, and ends after three
// values: a load that the memory check lets through ends with "Invalid input" once the values
// run out.
std::string beyond_the_machine() {
  const double machine = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  const double n = std::min(std::sqrt(machine / 8), 2147483647.0);
  return "VGA\n10 4\n" + std::to_string(static_cast<uint64_t>(n)) + "\n1 2 3\n";
}

// Regression: with four descriptors the data file took the last one, the memory check could
// open none of its files and took that for no limit: a run too large for its memory cgroup
// passed the load and was killed by the out-of-memory killer, one too large for the machine
// passed the check. The check now reads its files before the data file opens, and a file that it
// cannot open ends the run before the load's line. The limit is set before the start (the
// program's libraries need a descriptor to load) or lowered while the program waits at the name
// prompt.
TEST(MemoryLimits, DescriptorLimitsNeverPassForNoMemoryLimit) {
  if (sanitized()) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  const std::string small = "VGA\n12 6\n3\n4 -2 4 12\n3 -6 8 15\n7 3 -8 -11\n";
  struct Case {
    const char* name;
    std::string data;
    rlim_t at_start;     // RLIMIT_NOFILE from the start, the standard streams open alone
    rlim_t at_prompt;    // ... lowered to this at the name prompt; 0 leaves it
    const char* report;  // the report's class line; null for a complete run
  };
  const Case cases[] = {
      {"four descriptors from the start: the data file takes the last", small, 4, 0, nullptr},
      {"four descriptors at the prompt", small, 64, 4, nullptr},
      {"four descriptors and a system beyond the machine's memory", beyond_the_machine(), 4, 0,
       "EOutOfMemory: Out of memory"},
      {"three descriptors at the prompt: the memory check opens nothing", small, 64, 3,
       "EInOutError: Too many open files"},
  };
  const std::string answers = "dati.txt\nS\nS\n\n\n";
  Workdir plain_dir;
  plain_dir.write("dati.txt", small);
  const ProgramRun unlimited = run_program(plain_dir, answers);
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    dir.write("dati.txt", c.data);
    RunOptions options;
    options.input_stays_open = true;
    options.open_files_limit = c.at_start;
    RunningProgram program(dir, "", options);
    ASSERT_TRUE(program.wait_until(
        [&] { return program.out().find(" Nome file dati input = ") != std::string::npos; }, 60));
    if (c.at_prompt != 0) {
      rlimit limit{};
      ASSERT_EQ(prlimit(program.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
      limit.rlim_cur = c.at_prompt;
      ASSERT_EQ(prlimit(program.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    }
    program.feed(answers);
    const ProgramRun run = program.finish(60);
    if (c.report == nullptr) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(steady(run.out), steady(unlimited.out));
    } else {
      expect_report(run, c.report);
      EXPECT_THAT(run.out, EndsWith(" Nome file dati input = dati.txt\n"));
      EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
    }
  }
}

enum class End { kCompleted, kRefused, kOther };

End end_of(const ProgramRun& run) {
  const std::string closing = kClosing;
  const bool closed =
      run.out.size() >= closing.size() &&
      run.out.compare(run.out.size() - closing.size(), closing.size(), closing) == 0;
  if (run.status == 0 && run.err.empty() && closed) {
    return End::kCompleted;
  }
  if (run.status == 217 && run.err.find("\nEOutOfMemory: Out of memory\n") != std::string::npos &&
      run.out.find(kLoadDone) == std::string::npos) {
    return End::kRefused;
  }
  return End::kOther;
}

// Runs the system of `dir` with the limit `field` at `bytes`. A strict run must complete or be
// refused before the load's line; far below the edge the program may not even start.
End run_under(const Workdir& dir, uint64_t RunOptions::*field, uint64_t bytes, bool strict) {
  RunOptions options;
  options.*field = bytes;
  options.test_build = true;
  ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n", options);
  const End end = end_of(run);
  if (strict) {
    EXPECT_NE(end, End::kOther) << bytes << " bytes: status " << run.status << "\n" << run.err;
  }
  return end;
}

// The smallest limit in whole MiB at which the run completes, then every limit from 2 MiB
// below it to 6 MiB above it in steps of 512 KiB.
void sweep(uint64_t RunOptions::*field) {
  Workdir dir;
  dir.write("dati.txt", "VGA\n10 4\n200\n" + diagonal_rows(200));
  uint64_t lo = 1, hi = 1024;  // MiB: no complete run at lo, one at hi
  ASSERT_EQ(run_under(dir, field, hi * kMiB, true), End::kCompleted);
  while (hi - lo > 1) {
    const uint64_t mid = (lo + hi) / 2;
    (run_under(dir, field, mid * kMiB, false) == End::kCompleted ? hi : lo) = mid;
  }
  EXPECT_EQ(run_under(dir, field, (hi - 2) * kMiB, true), End::kRefused);
  for (uint64_t bytes = (hi - 2) * kMiB; bytes <= (hi + 6) * kMiB; bytes += kMiB / 2) {
    SCOPED_TRACE(bytes);
    run_under(dir, field, bytes, true);
  }
}

// Regression: in narrow bands above the refusal the run read the whole file and ended late
// with "Out of memory", or dropped silently to one thread: thread stacks and the allocator's
// per-thread arenas were not in the estimate.
TEST(MemoryLimits, AddressSpaceAndDataLimitsRefuseAtOnceOrComplete) {
  if (sanitized()) GTEST_SKIP() << "sanitizers reserve address space";
  std::thread data([] { sweep(&RunOptions::data_limit); });
  sweep(&RunOptions::address_space_limit);
  data.join();
}

// A version-1 memory cgroup made under this process's own and removed again in every case;
// usable() is false where none can be made.
class ChildCgroup {
 public:
  ChildCgroup() {
    std::ifstream list("/proc/self/cgroup");
    std::string line;
    while (std::getline(list, line)) {
      const std::size_t first = line.find(':'), second = line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
      if (controllers.find(",memory,") == std::string::npos) continue;
      std::string own = line.substr(second + 1);
      if (own == "/") own.clear();
      path_ = "/sys/fs/cgroup/memory" + own + "/gt-test-" + std::to_string(getpid());
    }
    if (!path_.empty() && mkdir(path_.c_str(), 0755) != 0) path_.clear();
  }
  ~ChildCgroup() {
    // A group empties a moment after its last process has been reaped.
    for (int i = 0; i < 200 && !path_.empty() && rmdir(path_.c_str()) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool usable() const { return !path_.empty(); }
  bool limit(uint64_t bytes) const {
    std::ofstream file(path_ + "/memory.limit_in_bytes");
    file << bytes;
    file.flush();
    return file.good();
  }
  std::string procs() const { return path_ + "/cgroup.procs"; }

 private:
  std::string path_;
};

// Under a real cgroup limit, in steps across the refusal edge: never killed by the kernel's
// out-of-memory killer. It limits a group of its own under the test's; opt-in
// (GT_CGROUP_TESTS=1), since the group that runs the tests is not always ours to divide.
TEST(MemoryLimits, CgroupLimitsRefuseAtOnceOrComplete) {
  if (std::getenv("GT_CGROUP_TESTS") == nullptr) GTEST_SKIP() << "set GT_CGROUP_TESTS=1";
  if (sanitized()) GTEST_SKIP() << "sanitizers hold shadow memory";
  ChildCgroup group;
  if (!group.usable()) GTEST_SKIP() << "no version-1 memory cgroup can be made here";
  Workdir dir;
  dir.write("dati.txt", "VGA\n10 4\n300\n" + diagonal_rows(300));
  RunOptions options;
  options.cgroup_procs = group.procs();
  options.test_build = true;
  auto end_at = [&](uint64_t mib, bool strict) {
    EXPECT_TRUE(group.limit(mib * kMiB));
    ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n", options);
    const End end = end_of(run);
    if (strict) {
      EXPECT_NE(end, End::kOther) << mib << " MiB: status " << run.status << "\n" << run.err;
    }
    return end;
  };
  uint64_t lo = 1, hi = 256;  // MiB: no complete run at lo, one at hi
  ASSERT_EQ(end_at(hi, true), End::kCompleted);
  while (hi - lo > 1) {
    const uint64_t mid = (lo + hi) / 2;
    (end_at(mid, false) == End::kCompleted ? hi : lo) = mid;
  }
  for (uint64_t mib = hi - 2; mib <= hi + 8; ++mib) end_at(mib, true);
}

}  // namespace
}  // namespace gt::testing
