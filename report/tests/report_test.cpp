// The two report files, compared byte for byte in a fresh working directory per test.
#include "report/report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/progress.h"
#include "runfacts/runfacts.h"
#include "runstate/run_state.h"
#include "testsupport/stepping_clock.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::report {
namespace {

namespace fs = std::filesystem;
using testsupport::SteppingClock;

// Puts CR LF after every line, the last one too, so the whole-file comparisons also catch a
// missing final line end.
std::string join_crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Splits a report at its CR LF line ends; fails the test on a bare CR or LF or a missing end.
std::vector<std::string> crlf_lines(const std::string& text) {
  // The checks in the loop are EXPECT and not ASSERT, because ASSERT returns without a value and
  // so compiles only in a function returning void.
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find("\r\n", begin);
    EXPECT_NE(end, std::string::npos) << "last line without CR LF";
    // Without a closing CR LF the rest of the text still becomes a line, and begin then lands two
    // past the end, which stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    // Only the pair CR LF splits, so a lone CR or LF stays inside the line and is found here.
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in: " << line;
    lines.push_back(line);
    begin = end + 2;
  }
  return lines;
}

// The example has n = 2 and 30 lines: 16 before the matrix, n rows, 3 blanks, the heading and a
// blank, n results, 3 blanks, the date and the time. That is 2n + 26, and the tests below derive
// their indices from it: rows start at 16, results at 21 + n.
const std::vector<std::string> kTxtExample = {
    " *---------------------------------------------------------------*",
    " |             SOLUZIONE SISTEMI DI EQUAZIONI LINEARI            |",
    " |       Metodo di eliminazione di Gauss - Pivoting Totale       |",
    " | Con controllo del determinante della matrice dei coefficienti |",
    " *---------------------------------------------------------------*",
    " ",
    " *---------------------------------------------------------------*",
    " ",
    " ",
    " ",
    " =========================== STAMPA DEI DATI DI INPUT ===========================",
    " ",
    " Numero di equazioni del sistema: 2",
    " ",
    " Matrice globale del sistema:",
    " ",
    "    2.0000    1.0000    5.0000",
    "    1.0000   -1.0000    1.0000",
    " ",
    " ",
    " ",
    " ============================= STAMPA DEI RISULTATI =============================",
    " ",
    " Incognita 1 =     2.0000",
    " Incognita 2 =     1.0000",
    " ",
    " ",
    " ",
    " Elaborazione effettuata il:  Lunedi' 8/3/2021  alle ore  9:5:7.",
    " Tempo di esecuzione: 0.000 secondi.",
};

// The same run takes 2n + 23 lines here, 27 for n = 2: one line fewer stands before the matrix,
// and the date and time lines are absent. Rows start at 15 and results at 20 + n.
const std::vector<std::string> kCsvExample = {
    "               SOLUZIONE SISTEMI DI EQUAZIONI              ",
    "      Metodo di eliminazione di Gauss - Pivoting Totale    ",
    "Con controllo del determinante della matrice dei coefficienti",
    " ",
    "                                ",
    " ",
    " ",
    " ",
    " ",
    " =========================== STAMPA DEI DATI DI INPUT ===========================",
    " ",
    " Numero di equazioni del sistema: 2",
    " ",
    " Matrice globale del sistema:",
    " ",
    "     2.0000;     1.0000;     5.0000;",
    "     1.0000;    -1.0000;     1.0000;",
    " ",
    " ",
    " ",
    " ============================= STAMPA DEI RISULTATI =============================",
    " ",
    " Incognita 1 = ;    2.0000;",
    " Incognita 2 = ;    1.0000;",
    " ",
    " ",
    " ",
};

// Each test runs in a fresh temporary working directory, left again afterwards.
class Reports : public ::testing::Test {
 protected:
  // The system 2x + y = 5, x - y = 1 with its solution (2, 1), printed at width 10 with 4
  // decimals: the run that both example texts show. A test that needs another system calls load()
  // again.
  void SetUp() override { load({{2, 1, 5}, {1, -1, 1}}, {2, 1}, 10, 4); }

  // Sets up the run as the driver leaves it before the reports: AB holds the solver's work.
  void load(const std::vector<std::vector<long double>>& rows, const std::vector<long double>& x,
            uint32_t width, uint32_t decimals) {
    // The row count sets n, and each row must hold n + 1 values, the right-hand side last; the
    // copy below does not check the lengths.
    const uint32_t n = static_cast<uint32_t>(rows.size());
    runstate::LoadedData loaded;
    loaded.N = n;
    loaded.SETNUMTOT = width;
    loaded.SETNUMVIRG = decimals;
    loaded.loaded_matrix = runstate::PackedMatrix(n, n + 1);
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c <= n; ++c) loaded.loaded_matrix.set(r, c, rows[r][c]);
    }
    // A new RunState replaces the one from SetUp, so nothing of the earlier system carries over.
    // `loaded` is moved from here and must not be read afterwards.
    run_ = std::make_unique<runstate::RunState>(std::move(loaded));
    // What the solver left behind in its working block.
    long double filler = 1000.0L;
    // Counts up from 1000, far from the example's values, so a report that printed AB instead of
    // the loaded matrix would show it at once.
    for (long double& slot : run_->AB.values()) slot = filler++;
    // No solver runs in these tests; the solution is the one the test states.
    run_->X = x;
  }

  // The reports of the run as the driver has them written.

  void txt() {
    // Keeps the readings that FILETXT returns, so a test can compare them with the clock it set.
    fields_ =
        FILETXT(run_->data(), run_->X,
                {clock_, runfacts::elapsed_seconds(STARTOROLOGIO_, STOPOROLOGIO_)}, progress_);
  }
  void xls() { FILEXLS(run_->data(), run_->X, progress_); }

  // Reads in binary mode so that CR LF arrives unchanged. A file that cannot be opened gives an
  // empty text, which then fails the comparison.
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Monday 8 March 2021, 9:05:07.33. The date line prints it without leading zeros, as 8/3/2021
  // and 9:5:7, and leaves out the hundredths.
  SteppingClock clock_{{{{2021, 3, 8, 1}, {9, 5, 7, 33}}}};
  std::unique_ptr<runstate::RunState> run_;
  long double STARTOROLOGIO_ = 0.0L, STOPOROLOGIO_ = 0.0L;
  runfacts::ClockFields fields_;  // as the text report's date line read them
  platform::NoProgress progress_;
  testsupport::WorkingFolder folder_;
};

TEST_F(Reports, TextReportOfTheExampleRun) {
  // Equal start and stop times give the 0.000 seconds of the example, whatever the time of day.
  STARTOROLOGIO_ = STOPOROLOGIO_ = 34567.89L;
  txt();
  EXPECT_EQ(read_file("output.txt"), join_crlf(kTxtExample));
  // The report gives the date line's readings; the calendar is read before the clock.
  EXPECT_EQ(clock_.calls, "DT");
  EXPECT_EQ(fields_.GIORNO, 8);
  EXPECT_EQ(fields_.MESE, 3);
  EXPECT_EQ(fields_.ANNO, 2021);
  EXPECT_EQ(fields_.GIORNO_SETTIMANA, 1);
  EXPECT_EQ(fields_.ORA, 9);
  EXPECT_EQ(fields_.SECONDI, 7);
  EXPECT_EQ(fields_.CENT_SECONDI, 33);
}

TEST_F(Reports, SemicolonReportOfTheExampleRun) {
  xls();
  EXPECT_EQ(read_file("output.csv"), join_crlf(kCsvExample));
  EXPECT_EQ(clock_.calls, "");  // no date line in this report
}

TEST_F(Reports, SingleEquation) {
  load({{3, -6}}, {-2}, 10, 4);
  txt();
  xls();
  // From here the local names hide the methods txt() and xls(), so both reports have to be written
  // before these lines.
  const std::vector<std::string> txt = crlf_lines(read_file("output.txt"));
  const std::vector<std::string> csv = crlf_lines(read_file("output.csv"));
  // ASSERT, because the indexed lines below would be read out of range in a shorter report.
  ASSERT_EQ(txt.size(), 2u * 1 + 26);
  ASSERT_EQ(csv.size(), 2u * 1 + 23);
  EXPECT_EQ(txt[12], " Numero di equazioni del sistema: 1");
  EXPECT_EQ(txt[16], "    3.0000   -6.0000");
  EXPECT_EQ(txt[17], " ");
  EXPECT_EQ(txt[20], kTxtExample[21]);
  EXPECT_EQ(txt[22], " Incognita 1 =    -2.0000");
  EXPECT_EQ(txt[26], kTxtExample[28]);
  EXPECT_EQ(csv[11], " Numero di equazioni del sistema: 1");
  EXPECT_EQ(csv[15], "     3.0000;    -6.0000;");
  EXPECT_EQ(csv[19], kCsvExample[20]);
  EXPECT_EQ(csv[21], " Incognita 1 = ;   -2.0000;");
  EXPECT_EQ(csv[24], " ");
}

TEST_F(Reports, NarrowWidthWritesValuesWholeAndAdjacent) {
  load({{2, 1, 5}, {1, -1, 1}}, {2, 1}, 0, 2);
  txt();
  xls();
  const std::vector<std::string> txt = crlf_lines(read_file("output.txt"));
  const std::vector<std::string> csv = crlf_lines(read_file("output.csv"));
  ASSERT_EQ(txt.size(), 30u);
  ASSERT_EQ(csv.size(), 27u);
  // With width 0 nothing is padded, and the text report puts nothing around a value, so neighbours
  // run together; the other report still has its space and semicolon.
  EXPECT_EQ(txt[16], "2.001.005.00");
  EXPECT_EQ(txt[17], "1.00-1.001.00");
  EXPECT_EQ(txt[23], " Incognita 1 = 2.00");
  EXPECT_EQ(csv[15], " 2.00; 1.00; 5.00;");
  EXPECT_EQ(csv[16], " 1.00; -1.00; 1.00;");
  EXPECT_EQ(csv[22], " Incognita 1 = ;2.00;");
}

TEST_F(Reports, LineCountsGrowWithTheSystem) {
  const uint32_t n = 7;
  // At 0 decimals -0.75 rounds to -1, which fills width 3 with one space, while 12345.678 becomes
  // 12346 and overruns the width without being cut.
  std::vector<std::vector<long double>> rows(n, std::vector<long double>(n + 1, -0.75L));
  load(rows, std::vector<long double>(n, 12345.678L), 3, 0);
  txt();
  xls();
  const std::vector<std::string> txt = crlf_lines(read_file("output.txt"));
  const std::vector<std::string> csv = crlf_lines(read_file("output.csv"));
  ASSERT_EQ(txt.size(), 2u * n + 26);
  ASSERT_EQ(csv.size(), 2u * n + 23);
  std::string row;
  for (uint32_t c = 0; c <= n; ++c) row += " -1";  // width 3 holds " -1" exactly
  EXPECT_EQ(txt[16 + n - 1], row);
  // The first result is at 21 + n = 28 and the seventh at 34, which is 21 + 2n - 1.
  EXPECT_EQ(txt[21 + 2 * n - 1], " Incognita 7 = 12346");
  EXPECT_EQ(csv[15 + n - 1], "  -1;  -1;  -1;  -1;  -1;  -1;  -1;  -1;");
  EXPECT_EQ(csv[20 + 2 * n - 1], " Incognita 7 = ;12346;");
  EXPECT_EQ(txt.back(), " Tempo di esecuzione: 0.000 secondi.");
  EXPECT_EQ(csv.back(), " ");
}

TEST_F(Reports, ElapsedTimeIsTheConsoleValue) {
  STARTOROLOGIO_ = 35999.0L + 95.0L / 100.0L;  // 09:59:59.95
  STOPOROLOGIO_ = 36001.0L + 2.0L / 100.0L;    // 10:00:01.02
  txt();
  EXPECT_EQ(crlf_lines(read_file("output.txt")).back(), " Tempo di esecuzione: 1.070 secondi.");

  // Regression (negative time across midnight): 23:59:59.99 to 00:00:00.01.
  STARTOROLOGIO_ = 86399.0L + 99.0L / 100.0L;
  // 0.01 seconds remain before midnight and 0.01 follow it, so 0.02 is expected, where a plain
  // difference would be about -86399.98.
  STOPOROLOGIO_ = 1.0L / 100.0L;
  txt();
  EXPECT_EQ(crlf_lines(read_file("output.txt")).back(), " Tempo di esecuzione: 0.020 secondi.");
}

TEST_F(Reports, DateLineAtMidnightShowsTheEndingDayWithTheNewTime) {
  // The first reading is Sunday just before midnight, the second Monday at 0:00. The expected line
  // takes its date from the first and its time from the second.
  clock_ = SteppingClock({{{2021, 3, 7, 0}, {23, 59, 59, 99}}, {{2021, 3, 8, 1}, {0, 0, 0, 0}}});
  txt();
  const std::vector<std::string> txt = crlf_lines(read_file("output.txt"));
  ASSERT_EQ(txt.size(), 30u);
  EXPECT_EQ(txt[28], " Elaborazione effettuata il:  Domenica 7/3/2021  alle ore  0:0:0.");
  EXPECT_EQ(clock_.calls, "DT");
}

// Regression (report from the solved matrix): the matrix section shows the values as loaded.
TEST_F(Reports, MatrixSectionShowsTheLoadedValuesNotTheSolversWork) {
  // Guards the test itself: if AB held the loaded values, the comparisons below would pass
  // whichever matrix was printed.
  ASSERT_NE(run_->AB.at(0, 0), run_->loaded_matrix().at(0, 0));
  txt();
  xls();
  EXPECT_EQ(read_file("output.txt"), join_crlf(kTxtExample));
  EXPECT_EQ(read_file("output.csv"), join_crlf(kCsvExample));
}

// Regression (appending to an old report): a longer earlier report is truncated away.
TEST_F(Reports, AnExistingReportIsReplaced) {
  const std::string old(100000, 'x');
  // The temporary stream closes at the end of the statement, so the old bytes are in the file
  // before the report is written.
  std::ofstream("output.txt", std::ios::binary) << old;
  std::ofstream("output.csv", std::ios::binary) << old;
  txt();
  xls();
  EXPECT_EQ(read_file("output.txt"), join_crlf(kTxtExample));
  EXPECT_EQ(read_file("output.csv"), join_crlf(kCsvExample));
}

TEST_F(Reports, AFolderOfTheReportsNameEndsTheRunWithAnIoError) {
  fs::create_directory("output.txt");
  fs::create_directory("output.csv");
  // The two lambdas have different types, so each is wrapped in std::function to share one list
  // and the same checks.
  for (const std::function<void()>& writer :
       {std::function<void()>([&] { txt(); }), std::function<void()>([&] { xls(); })}) {
    try {
      writer();
      // Reached when the writer returns normally; without it a report that raised no error would
      // pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const text::RunError& e) {
      EXPECT_EQ(e.class_name(), "EInOutError");
      EXPECT_EQ(e.message(), "Access denied");
    }
  }
  EXPECT_EQ(clock_.calls, "");  // ended before the date line
}

TEST_F(Reports, AFullDiskEndsTheRunWithDiskFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // On Linux every write to /dev/full fails with ENOSPC, so the links give the reports a full disk
  // without filling a real one.
  fs::create_symlink("/dev/full", "output.txt");
  fs::create_symlink("/dev/full", "output.csv");
  for (const std::function<void()>& writer :
       {std::function<void()>([&] { txt(); }), std::function<void()>([&] { xls(); })}) {
    try {
      writer();
      ADD_FAILURE() << "no failure";
    } catch (const text::RunError& e) {
      EXPECT_EQ(e.class_name(), "EInOutError");
      // The error class is the same as for the folder above, so the message is what tells the two
      // causes apart.
      EXPECT_EQ(e.message(), "Disk Full");
    }
  }
}

}  // namespace
}  // namespace gt::report
