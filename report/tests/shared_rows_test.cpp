// The reports' matrix rows formatted on several threads, in rounds small enough that n crosses
// the rounds' and chunks' edges: every thread count and round size gives the bytes and the
// file operations of one thread, and a write that fails in the middle of the rows ends the
// report as it ends it on one thread.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/text_sharing.h"
#include "platform/progress.h"
#include "platform/test_seams.h"
#include "report/report.h"
#include "runstate/loaded_data.h"
#include "testsupport/stepping_clock.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::report {
namespace {

using platform::test_seams;

// Rows whose lengths change from row to row, the longest ones late, so that a round planned by
// the rows met so far meets longer ones: row r's values grow by a factor of 10^5 every row, up
// to texts that give way to the exponential form, and shrink again.
long double value_at(uint32_t r, uint32_t c) {
  const int exponent = static_cast<int>((r * 5) % 280);
  return (static_cast<long double>(c) - 3.25L) * std::pow(10.0L, exponent);
}

runstate::LoadedData system_of(uint32_t n, uint32_t threads, uint32_t width, uint32_t decimals) {
  runstate::LoadedData data;
  data.SETOUTPUT = "TXT";
  data.N = n;
  data.SETNUMTOT = width;
  data.SETNUMVIRG = decimals;
  data.threads = threads;
  data.loaded_matrix = runstate::PackedMatrix(n, n + 1);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t c = 0; c <= n; ++c) data.loaded_matrix.set(r, c, value_at(r, c));
  }
  return data;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The matrix section as one thread writes it, value after value.
std::string plain_rows(const runstate::LoadedData& data, const std::string& before,
                       const std::string& after) {
  std::string rows;
  for (uint32_t r = 0; r < data.N; ++r) {
    for (uint32_t c = 0; c <= data.N; ++c) {
      rows += before;
      text::append_fixed(rows, data.loaded_matrix.value(r, c), static_cast<int32_t>(data.SETNUMTOT),
                         static_cast<int32_t>(data.SETNUMVIRG));
      rows += after;
    }
    rows += "\r\n";
  }
  return rows;
}

struct Written {
  std::string txt;
  std::string csv;
  long operations = 0;  // the file operations of both reports
};

Written write_both(const runstate::LoadedData& data, std::size_t block_bytes) {
  testsupport::SteppingClock clock{{{{2021, 3, 8, 1}, {9, 5, 7, 33}}}};
  platform::NoProgress progress;
  const std::vector<long double> X(data.N, 1.5L);
  // Each run makes its reports anew, so that the operations compared are those of one way.
  std::filesystem::remove("output.txt");
  std::filesystem::remove("output.csv");
  test_seams().file_failure.fail(0, 0);
  FILETXT(data, X, {clock, 0.0L}, progress, block_bytes);
  FILEXLS(data, X, progress, block_bytes);
  Written w{read_file("output.txt"), read_file("output.csv"), test_seams().file_failure.counted};
  test_seams().file_failure.fail(0, 0);
  return w;
}

class SharedRows : public ::testing::Test {
 protected:
  void TearDown() override { test_seams() = {}; }
  testsupport::WorkingFolder folder_;
};

// n from 1 past a few chunks and rounds, with rounds of one row, of a few rows and of the
// whole matrix: each edge (a chunk or a round of n - 1, n and n + 1 rows) is crossed at some n.
TEST_F(SharedRows, EveryThreadCountAndRoundSizeWritesTheBytesAndWritesOfOneThread) {
  const std::size_t kRounds[] = {1, 200, 700, 3000, numeric::kTextBlockBytes};
  struct Settings {
    uint32_t width, decimals;
  };
  // Values wider than the field, and a field wider than most values.
  for (const Settings s : {Settings{0, 2}, Settings{14, 3}}) {
    for (uint32_t n = 1; n <= 13; ++n) {
      const runstate::LoadedData one = system_of(n, 1, s.width, s.decimals);
      const Written reference = write_both(one, numeric::kTextBlockBytes);
      const std::size_t txt_rows = reference.txt.find(plain_rows(one, "", ""));
      ASSERT_NE(txt_rows, std::string::npos) << "n = " << n;
      ASSERT_NE(reference.csv.find(plain_rows(one, " ", ";")), std::string::npos) << "n = " << n;
      for (const uint32_t threads : {1u, 2u, 3u, 7u}) {
        const runstate::LoadedData data = system_of(n, threads, s.width, s.decimals);
        for (const std::size_t block : kRounds) {
          SCOPED_TRACE("width " + std::to_string(s.width) + ", n " + std::to_string(n) +
                       ", threads " + std::to_string(threads) + ", round " + std::to_string(block));
          const Written w = write_both(data, block);
          EXPECT_EQ(w.txt, reference.txt);
          EXPECT_EQ(w.csv, reference.csv);
          EXPECT_EQ(w.operations, reference.operations);
        }
      }
    }
  }
}

// Many rounds of many chunks, and file buffers that fill in the middle of rows.
TEST_F(SharedRows, ALargerSystemInManyRoundsWritesWhatOneThreadWrites) {
  const uint32_t n = 300;
  const Written reference = write_both(system_of(n, 1, 12, 6), numeric::kTextBlockBytes);
  ASSERT_GT(reference.txt.size(), std::size_t{8} << 16);  // several buffers
  for (const uint32_t threads : {2u, 3u, 7u}) {
    for (const std::size_t block :
         {std::size_t{4096}, std::size_t{50000}, numeric::kTextBlockBytes}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", round " + std::to_string(block));
      const Written w = write_both(system_of(n, threads, 12, 6), block);
      EXPECT_EQ(w.txt, reference.txt);
      EXPECT_EQ(w.csv, reference.csv);
      EXPECT_EQ(w.operations, reference.operations);
    }
  }
}

// Regression (a failed write lost among the threads): a write that fails in the middle of the
// rows ends the report at that write, with its error, once; the older report stays as it was
// and nothing else is left, after the same file operations as on one thread.
TEST_F(SharedRows, AWriteThatFailsAmongTheRowsEndsTheReportAsOnOneThread) {
  const uint32_t n = 300;
  const std::string earlier = "an earlier report\r\n";
  testsupport::SteppingClock clock{{{{2021, 3, 8, 1}, {9, 5, 7, 33}}}};
  platform::NoProgress progress;
  const std::vector<long double> X(n, 1.5L);
  auto txt = [&](const runstate::LoadedData& data) {
    FILETXT(data, X, {clock, 0.0L}, progress, 4096);
  };
  auto operations_of = [&](const runstate::LoadedData& data) {
    test_seams().file_failure.fail(0, 0);
    txt(data);
    return test_seams().file_failure.counted.load();
  };
  // A report of one write and one of many differ only by their writes, which follow each other:
  // an operation past the small report's count and within the large one's writes is a write.
  const long small = operations_of(system_of(1, 1, 12, 6));
  const long writes = operations_of(system_of(n, 1, 12, 6)) - small + 1;
  ASSERT_GE(writes, 2 * small);
  const long failing = small + (writes - small) / 2;

  long one_thread_operations = -1;
  for (const uint32_t threads : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    folder_.write("output.txt", earlier);
    const runstate::LoadedData data = system_of(n, threads, 12, 6);
    test_seams().file_failure.fail(failing, ENOSPC);
    int failures = 0;
    try {
      txt(data);
    } catch (const text::RunError& e) {
      ++failures;
      EXPECT_EQ(e.class_name(), "EInOutError");
      EXPECT_EQ(e.message(), "Disk Full");
    }
    EXPECT_EQ(failures, 1);
    const long operations = test_seams().file_failure.counted;
    if (threads == 1) one_thread_operations = operations;
    EXPECT_EQ(operations, one_thread_operations);
    EXPECT_EQ(folder_.read("output.txt"), earlier);
    EXPECT_EQ(folder_.names(), std::vector<std::string>{"output.txt"});
  }
}

}  // namespace
}  // namespace gt::report
