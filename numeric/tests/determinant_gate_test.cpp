// The determinant gate's computation without a console: the scratch round trip that gives back
// the coefficients T and leaves nothing in the folder, the factorisation of T into F, K, TERM and
// the composed determinant, and the text that goes through the scratch file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/value_records.h"
#include "numeric/scratch_text.h"
#include "numeric/stages.h"
#include "platform/cleanup_registry.h"
#include "platform/output_file.h"
#include "platform/progress.h"
#include "platform/test_seams.h"
#include "testsupport/bits.h"
#include "testsupport/loaded_system.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::numeric {
namespace {

using testsupport::loaded_system;

// Every test runs in a fresh folder of its own, where the gate keeps its scratch file.
class InTempFolder : public ::testing::Test {
 protected:
  void TearDown() override { platform::test_seams().file_failure.fail(0, 0); }

  testsupport::WorkingFolder folder_;
};

// A progress that records the shares it hears of.
class RecordedProgress : public platform::Progress {
 public:
  void update(double done) override { shares.push_back(done); }
  std::vector<double> shares;
};

using RoundTrip = InTempFolder;

// The round trip into the run's working block, as the gate makes it; gives T.
TRecord* round_trip(runstate::RunState& run, platform::Progress* progress = nullptr) {
  const std::span<TRecord> records = gate_records(run.AB);
  scratch_round_trip(run.data(), records, progress);
  return records.data();
}

// The values of `count` records.
std::vector<long double> values_of(const TRecord* T, std::size_t count) {
  std::vector<long double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = kernels::records::get(T + i);
  return values;
}

// The records of `values`.
std::vector<TRecord> records_of(const std::vector<long double>& values) {
  std::vector<TRecord> records(values.size());
  kernels::records::put_all(records.data(), values.data(), values.size());
  return records;
}

TEST_F(RoundTrip, GivesBackTheCoefficientsRowMajorAndLeavesNothing) {
  runstate::RunState run =
      loaded_system({{2, 1}, {1, 3}}, {11, 0});  // right-hand sides are not in T
  TRecord* T = round_trip(run);
  EXPECT_EQ(values_of(T, 4), (std::vector<long double>{2, 1, 1, 3}));
  EXPECT_TRUE(folder_.names().empty()) << "the scratch file was left in the folder";
}

// The default form carries 21 significant digits, enough for every finite value to come back
// to the bit, whatever its significand; in the records too, inside the pairs' window and out of
// it (1e-4000, -2e300 / 7) and at its edges, zeros of both signs.
TEST_F(RoundTrip, AwkwardValuesComeBackToTheBit) {
  const std::vector<long double> values = {
      1.0L / 3.0L,           -2e300L / 7.0L,      1e-4000L, 0.1L, 0x1p-86L,      -0x1p181L,
      -0x1p-86L + 0x1p-150L, 0x1p181L - 0x1p117L, -0.0L,    0.0L, 1e-20L / 3.0L, 1e40L / 7.0L};
  std::vector<std::vector<long double>> rows(4, std::vector<long double>(4, 1.0L));
  for (std::size_t i = 0; i < values.size(); ++i) rows[i / 4][i % 4] = values[i];
  runstate::RunState run = loaded_system(rows);
  TRecord* T = round_trip(run);
  const std::vector<long double> back = values_of(T, values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(testsupport::same_bits(back[i], values[i])) << i;
  }
}

TEST_F(RoundTrip, ProgressHearsOfTheWholeRoundTrip) {
  const uint32_t n = 300;
  std::vector<std::vector<long double>> rows(n, std::vector<long double>(n, 1.5L));
  runstate::RunState run = loaded_system(rows);
  RecordedProgress progress;
  round_trip(run, &progress);
  ASSERT_FALSE(progress.shares.empty());
  // Writing is the first half and reading the second.
  EXPECT_LT(progress.shares.front(), 0.5);
  EXPECT_GT(progress.shares.back(), 0.9);
}

TEST_F(RoundTrip, ABlockTooSmallForTheCoefficientsIsRefusedBeforeAnyFile) {
  runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
  EXPECT_THROW(scratch_round_trip(run.data(), gate_records(run.AB).first(3), nullptr),
               text::RunError);
  EXPECT_TRUE(folder_.names().empty());
}

// Regression: the gate removed and replaced whatever stood under the scratch file's old name.
TEST_F(RoundTrip, AnEntryNamedTempDatIsLeftAsItWas) {
  std::ofstream("temp.dat") << "1\r\n 9.0E+0000 ";
  runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
  TRecord* T = round_trip(run);
  EXPECT_EQ(kernels::records::get(T + 3), 3.0L);
  EXPECT_EQ(folder_.read("temp.dat"), "1\r\n 9.0E+0000 ");
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"temp.dat"}));
}

// Every operation on the scratch file is checked: whichever fails ends the round trip.
TEST_F(RoundTrip, EveryScratchFileFailureIsARunError) {
  {
    runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
    platform::test_seams().file_failure.fail(0, 0);
    round_trip(run);
  }
  const long operations = platform::test_seams().file_failure.counted;
  ASSERT_GT(operations, 5);
  for (long nth = 1; nth <= operations; ++nth) {
    runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
    platform::test_seams().file_failure.fail(nth, EIO);
    try {
      round_trip(run);
      ADD_FAILURE() << "operation " << nth << ": no error";
    } catch (const text::RunError& e) {
      EXPECT_STREQ(e.what(), "EInOutError: Unknown Run-Time error : 005") << "operation " << nth;
    }
    platform::test_seams().file_failure.fail(0, 0);
    platform::remove_scratch_file();
  }
}

struct DeterminantCase {
  const char* name;
  std::vector<std::vector<long double>> rows;
  long double determinant;  // the composed value F * 8^K
  int32_t k;
};
void PrintTo(const DeterminantCase& c, std::ostream* os) { *os << c.name; }

class GateDeterminantOf : public InTempFolder,
                          public ::testing::WithParamInterface<DeterminantCase> {};

// The values that the determinant line shows and the verdict decides on.
TEST_P(GateDeterminantOf, ComposesFAndK) {
  const DeterminantCase& tc = GetParam();
  runstate::RunState run = loaded_system(tc.rows);
  TRecord* T = round_trip(run);
  const GateDeterminant det = gate_determinant(T, run.N(), run.data().threads, nullptr);
  EXPECT_EQ(det.TERM, kernels::kTermDone);
  EXPECT_EQ(det.K, tc.k);
  EXPECT_EQ(det.DETERMINANTE, tc.determinant);
  EXPECT_EQ(std::signbit(det.DETERMINANTE), std::signbit(tc.determinant));
}

const long double kInf = std::numeric_limits<long double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Gate, GateDeterminantOf,
    ::testing::Values(
        DeterminantCase{"two_by_two", {{2, 1}, {1, 3}}, 5.0L, 0},
        DeterminantCase{"one_by_one", {{7}}, 7.0L, 0},
        DeterminantCase{"one_by_one_zero", {{0}}, 0.0L, 0},
        // The third row is three times the first plus the second: a rounding residue of -5 * 2^-61.
        DeterminantCase{"residue_three_times_first_plus_second",
                        {{5, 0, -9}, {2, -2, -2}, {17, -2, -29}},
                        std::ldexp(-5.0L, -61),
                        0},
        DeterminantCase{"residue_reaches_the_solver",
                        {{-9, 24, -12}, {-5, 0, 4}, {-2, -8, 8}},
                        std::ldexp(-15.0L, -58),
                        0},
        DeterminantCase{"exactly_zero", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0.0L, 0},
        // Beyond the extended range the composed value is an infinity, which is not zero.
        DeterminantCase{"above_the_range", {{1e3000L, 0}, {0, 1e3000L}}, kInf, 5480},
        DeterminantCase{"above_the_range_negative", {{0, 1e3000L}, {1e3000L, 0}}, -kInf, 5480},
        // Below the smallest denormal the composed value is zero.
        DeterminantCase{"below_the_range", {{1e-3000L, 0}, {0, 1e-3000L}}, 0.0L, -5480}),
    [](const ::testing::TestParamInfo<DeterminantCase>& info) {
      return std::string(info.param.name);
    });

// Only an order below 1 makes the factorisation refuse the matrix; nothing is composed then.
TEST(GateDeterminant, EmptyMatrixGivesTermThree) {
  std::vector<TRecord> none = records_of({0.0L});
  const GateDeterminant det = gate_determinant(none.data(), 0, 1, nullptr);
  EXPECT_EQ(det.TERM, kernels::kTermNoOrder);
  EXPECT_EQ(det.DETERMINANTE, 0.0L);
}

TEST(GateDeterminant, NonFiniteCoefficientIsAnInvalidOperation) {
  for (long double bad : {kInf, -kInf, std::numeric_limits<long double>::quiet_NaN()}) {
    std::vector<TRecord> T = records_of({1, bad, 0, 1});
    try {
      gate_determinant(T.data(), 2, 1, nullptr);
      ADD_FAILURE() << "no error for " << static_cast<double>(bad);
    } catch (const text::RunError& e) {
      EXPECT_STREQ(e.what(), "EInvalidOp: Invalid floating point operation");
    }
  }
}

// The run's working block holds the gate's T, n * n records, and then the solver's matrix, in
// just the bytes the solver asks for.
TEST(WorkingBlock, HoldsTAndThenTheSolversMatrix) {
  for (const uint32_t n : {1U, 2U, 3U, 4U, 5U, 7U, 8U, 100U, 1001U}) {
    runstate::Matrix block(n, runstate::block_row_slots(n));
    EXPECT_EQ(runstate::Matrix::bytes(block.rows(), block.cols()), kernels::solver_work_bytes(n))
        << n;
    EXPECT_GE(gate_records(block).size(), std::size_t{n} * n) << n;
    EXPECT_EQ(static_cast<void*>(gate_records(block).data()), static_cast<void*>(block.data()));
  }
}

class ScratchText : public InTempFolder {
 protected:
  std::string written(const std::vector<std::vector<long double>>& rows) {
    runstate::RunState run = loaded_system(rows);
    auto out = platform::OutputFile::create("scratch.txt");
    write_scratch_text(*out, run.loaded_matrix(), run.N());
    out->close();
    return folder_.read("scratch.txt");
  }
};

TEST_F(ScratchText, OneUnknown) {
  EXPECT_EQ(written({{7}}), "1\r\n 7.00000000000000000000E+0000 ");
}

TEST_F(ScratchText, TwoUnknownsOnOneLine) {
  EXPECT_EQ(written({{2, 1}, {1, 3}}),
            "2\r\n 2.00000000000000000000E+0000  1.00000000000000000000E+0000 "
            " 1.00000000000000000000E+0000  3.00000000000000000000E+0000 ");
}

// A text far larger than the file buffer goes out in pieces and comes out whole.
TEST_F(ScratchText, LargeMatrixStreamsWhole) {
  const uint32_t n = 150;
  std::vector<std::vector<long double>> rows(n, std::vector<long double>(n));
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) rows[r][c] = -static_cast<long double>(r * n + c);
  const std::string text = written(rows);
  ASSERT_EQ(text.size(), 5 + n * n * 30);
  EXPECT_EQ(text.substr(0, 5), "150\r\n");
  EXPECT_EQ(text.substr(text.size() - 30), "-2.24990000000000000000E+0004 ");
}

// The read-back hands on a matrix only when it is exactly what was written.
TEST(ScratchReadBack, AnythingButTheWrittenTextIsReadPastEnd) {
  const std::string text = "2\r\n 2.0E+0000  1.0E+0000  1.0E+0000  3.0E+0000 ";
  {
    text::MemorySource in(text, 7);
    TRecord T[4] = {};
    read_scratch_text(in, 2, text.size(), T);
    EXPECT_EQ(values_of(T, 4), (std::vector<long double>{2, 1, 1, 3}));
  }
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t n;
    uint64_t written;
  };
  const Case cases[] = {
      {"another count", "1\r\n 2.0E+0000 ", 2, 15},
      {"a larger count", text, 1, text.size()},
      {"fewer bytes than written", text, 2, text.size() + 1},
      {"the last blank missing", text.substr(0, text.size() - 1), 2, text.size()},
      {"more bytes than written", text + " 9 ", 2, text.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text::MemorySource in(c.bytes);
    TRecord T[4] = {};
    try {
      read_scratch_text(in, c.n, c.written, T);
      ADD_FAILURE() << "read back";
    } catch (const text::RunError& e) {
      EXPECT_STREQ(e.what(), "EInOutError: Read past end of file");
    }
  }
}

}  // namespace
}  // namespace gt::numeric
