// The determinant gate as the run shows it: its screens and verdicts, the staging copy, and the
// scratch file that leaves nothing behind, whatever stands in the folder or fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/steps.h"
#include "platform/cleanup_registry.h"
#include "platform/test_seams.h"
#include "testsupport/loaded_system.h"
#include "testsupport/scripted_console.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::frontend {
namespace {

// The expected screens are spelled out here as whole strings, so a changed space, blank line or
// word in the gate's output fails the comparisons below.
const std::string kHeading =
    " ============== VERIFICA DEL DETERMINANTE DELLA MATRICE INCOMPLETA ==============\n";
const std::string kQuestion =
    " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
// Ends in one space, and the value that follows starts with a sign position, so a positive value
// shows two spaces after the equals sign (" = " then " 5.0...") and a negative one shows its minus
// there.
const std::string kDetLine = " Determinante della matrice dei coefficienti del sistema = ";
const std::string kNonZero =
    " Il determinante della matrice incompleta e' diverso da zero.\n"
    " >>> Il sistema ammette una sola soluzione (Kramer).\n";
const std::string kZero =
    " Il determinante della matrice incompleta non e' diverso da zero.\n"
    " >>> Il sistema non ammette una sola soluzione >>> NON RISOLVIBILE.\n";

using testsupport::loaded_system;

// Every test runs in a fresh folder of its own, where the gate keeps its scratch file.
class InTempFolder : public ::testing::Test {
 protected:
  // The seam is reached through a global accessor and outlives the test object, so a failure still
  // armed at the end of one test would strike the next one. This also covers a test that stops
  // early on a fatal assertion.
  void TearDown() override { platform::test_seams().file_failure.fail(0, 0); }

  // Built before the test body and destroyed after TearDown. The tests open plain relative names
  // such as "temp.dat", so they rely on this folder being the current one throughout.
  testsupport::WorkingFolder folder_;
};

using DetaGate = InTempFolder;

// The determinant is 2*3 - 1*1 = 5, so the gate prints the passing verdict and returns to its
// caller.
TEST_F(DetaGate, NonZeroDeterminantWithEcho) {
  testsupport::ScriptedConsole con("S\n");
  runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
  DETA(con, run.data(), run.AB);
  EXPECT_EQ(con.plain(), kHeading + "\n" + kQuestion +
                             "S\n"
                             "\n"
                             "     2.0000     1.0000\n"
                             "     1.0000     3.0000\n"
                             "\n"
                             "\n" +
                             kDetLine + " 5.00000000000000000000E+0000 (k = 0)\n\n" + kNonZero);
  // The same screen with its colour changes: 9 for the heading, 14 for the typed answer, 11 for
  // the matrix and 10 for the passing verdict. The closing 7 matters, because whatever is written
  // after the gate inherits the colour it leaves.
  EXPECT_EQ(con.marked(), "{fg 9}" + kHeading + "\n{fg 7}" + kQuestion + "{fg 14}S\n{fg 11}\n" +
                              "     2.0000     1.0000\n     1.0000     3.0000{fg 7}\n\n\n" +
                              kDetLine + " 5.00000000000000000000E+0000 (k = 0)\n\n{fg 10}" +
                              kNonZero + "{fg 7}");
  EXPECT_TRUE(folder_.names().empty()) << "the scratch file was left in the folder";
}

TEST_F(DetaGate, ZeroDeterminantWithoutEchoEndsTheRun) {
  // Two answers are needed here: "n" declines the echo, and the empty line satisfies the closing
  // prompt that only a run about to end shows. The determinant is 1*4 - 2*2 = 0.
  testsupport::ScriptedConsole con("n\n\n");
  runstate::RunState run = loaded_system({{1, 2}, {2, 4}});
  try {
    DETA(con, run.data(), run.AB);
    FAIL() << "the gate returned";
  } catch (const runstate::RunFinished& f) {
    // An unsolvable system is a regular outcome, so the run ends through RunFinished with status 0
    // and not through a RunError.
    EXPECT_EQ(f.status, 0);
  }
  EXPECT_EQ(con.plain(), kHeading + "\n" + kQuestion + "n\n\n\n\n" + kDetLine +
                             " 0.00000000000000000000E+0000 (k = 0)\n\n" + kZero +
                             "\n Premere INVIO per chiudere il programma.\n"
                             "\n");  // the echo of the empty line typed at the prompt
  EXPECT_EQ(con.marked(), "{fg 9}" + kHeading + "\n{fg 7}" + kQuestion + "{fg 14}n\n{fg 7}\n\n\n" +
                              kDetLine + " 0.00000000000000000000E+0000 (k = 0)\n\n{fg 13}" +
                              kZero + "\n{fg 7} Premere INVIO per chiudere il programma.\n\n");
  EXPECT_TRUE(folder_.names().empty());
}

// Only an order below 1 makes the factorisation refuse the matrix.
TEST_F(DetaGate, EmptyMatrixTakesTheInputErrorBranch) {
  // The "x" answers the closing prompt. This branch's prompt has no newline of its own, so the
  // echoed "x" appears on the same line, unlike the prompt after a zero determinant.
  testsupport::ScriptedConsole con("N\nx\n");
  runstate::RunState run = loaded_system({});
  EXPECT_THROW(DETA(con, run.data(), run.AB), runstate::RunFinished);
  // Comparing the whole output also proves that neither the determinant line nor a verdict is
  // printed when the factorisation refuses the matrix.
  EXPECT_EQ(con.marked(), "{fg 9}" + kHeading + "\n{fg 7}" + kQuestion + "{fg 14}N\n{fg 7}\n\n\n" +
                              "{fg 12} Errore di input dei dati nel calcolo del determinante.\n" +
                              "{fg 7}\n Premi INVIO per chiudere il programma.x\n");
}

struct LineCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::vector<long double>> rows;
  std::string value_and_k;  // what follows " = " on the determinant line
  // True when DETA must return to its caller, false when it must throw RunFinished.
  bool passes;
};
// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter without a second ::testing::Test base, which InTempFolder
// already brings in.
class DeterminantLine : public InTempFolder, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DeterminantLine, ShowsTheDeterminantAndDecides) {
  const LineCase& tc = GetParam();
  // The second, empty line is read only by the cases that end at the closing prompt; the passing
  // ones leave it unread.
  testsupport::ScriptedConsole con("n\n\n");
  runstate::RunState run = loaded_system(tc.rows);
  bool passed = true;
  try {
    DETA(con, run.data(), run.AB);
  } catch (const runstate::RunFinished&) {
    passed = false;
  }
  // The line breaks on both sides pin the complete line, so extra text after the value or after k
  // cannot slip through.
  const std::string line = "\n" + kDetLine + tc.value_and_k + "\n\n";
  EXPECT_NE(con.plain().find(line), std::string::npos) << con.plain();
  EXPECT_EQ(passed, tc.passes);
  EXPECT_NE(con.plain().find(tc.passes ? kNonZero : kZero), std::string::npos);
  EXPECT_FALSE(folder_.exists("temp.dat"));
}

// Both residue matrices are singular in exact arithmetic: in the first, row three is 3*(5, 0, -9)
// + (2, -2, -2) = (17, -2, -29), and the second expands to -288 + 768 - 480 = 0. Rounding leaves a
// tiny non-zero value, and the verdict follows that computed value without a tolerance. In the
// range cases 1e3000 * 1e3000 = 1e6000 exceeds the extended format's maximum of about 1.19e4932,
// and swapping the rows turns the sign. The 25 blanks pad "+Inf" to the 29 characters of a finite
// value.
INSTANTIATE_TEST_SUITE_P(
    Deta, DeterminantLine,
    ::testing::Values(
        LineCase{"one_by_one", {{7}}, " 7.00000000000000000000E+0000 (k = 0)", true},
        LineCase{"one_by_one_zero", {{0}}, " 0.00000000000000000000E+0000 (k = 0)", false},
        LineCase{"residue_three_times_first_plus_second",
                 {{5, 0, -9}, {2, -2, -2}, {17, -2, -29}},
                 "-2.16840434497100886801E-0018 (k = 0)",
                 true},
        LineCase{"residue_reaches_the_solver",
                 {{-9, 24, -12}, {-5, 0, 4}, {-2, -8, 8}},
                 "-5.20417042793042128324E-0017 (k = 0)",
                 true},
        LineCase{"exactly_zero",
                 {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                 " 0.00000000000000000000E+0000 (k = 0)",
                 false},
        // Beyond the extended range the composed value is an infinity, which is not zero.
        LineCase{"above_the_range",
                 {{1e3000L, 0}, {0, 1e3000L}},
                 std::string(25, ' ') + "+Inf (k = 5480)",
                 true},
        LineCase{"above_the_range_negative",
                 {{0, 1e3000L}, {1e3000L, 0}},
                 std::string(25, ' ') + "-Inf (k = 5480)",
                 true},
        // Below the smallest denormal the composed value is zero.
        LineCase{"below_the_range",
                 {{1e-3000L, 0}, {0, 1e-3000L}},
                 " 0.00000000000000000000E+0000 (k = -5480)",
                 false}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// An empty answer counts as yes: the matrix is printed although no "S" was typed.
TEST_F(DetaGate, EmptyAnswerPrintsTheEcho) {
  testsupport::ScriptedConsole con("\n");
  runstate::RunState run = loaded_system({{7}});
  DETA(con, run.data(), run.AB);
  EXPECT_NE(con.plain().find(kQuestion + "\n\n     7.0000\n\n\n" + kDetLine), std::string::npos)
      << con.plain();
}

// The gate reads the loaded coefficients and leaves the loaded matrix, right-hand sides
// included, as it was: AB is made from it later.
TEST_F(DetaGate, TakesTheCoefficientsOnlyAndLeavesTheLoadedMatrix) {
  testsupport::ScriptedConsole con("n\n");
  runstate::RunState run = loaded_system({{2, 1}, {1, 3}}, {-5, 0});
  DETA(con, run.data(), run.AB);
  std::vector<long double> values;
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 3; ++c) values.push_back(run.loaded_matrix().value(r, c));
  // Row by row with the right-hand side as third column: -5 and 0 sit beside the coefficients,
  // while the determinant is still that of the 2 x 2 part.
  EXPECT_EQ(values, (std::vector<long double>{2, 1, -5, 1, 3, 0}));
  EXPECT_NE(con.plain().find(kNonZero), std::string::npos) << con.plain();
}

// The infinity is accepted by the loader and even printed in the echo; the error comes afterwards,
// before any determinant line, and the scratch file must be gone on this path too.
TEST_F(DetaGate, NonFiniteCoefficientIsRefusedAfterTheEcho) {
  testsupport::ScriptedConsole con("S\n");
  runstate::RunState run =
      loaded_system({{1, std::numeric_limits<long double>::infinity()}, {0, 1}});
  try {
    DETA(con, run.data(), run.AB);
    FAIL() << "no error";
  } catch (const text::RunError& e) {
    EXPECT_STREQ(e.what(), "EInvalidOp: Invalid floating point operation");
  }
  EXPECT_NE(con.plain().find("\n     1.0000       +Inf\n"), std::string::npos) << con.plain();
  EXPECT_EQ(con.plain().find(kDetLine), std::string::npos);
  EXPECT_TRUE(folder_.names().empty());
}

// Regression: the gate removed and replaced whatever stood under the scratch file's old name
// (the data file itself, a user's file, a link), and read back another run's file of that name.
TEST_F(DetaGate, EntriesNamedTempDatAreLeftExactlyAsTheyWere) {
  struct Case {
    const char* name;
    // Plain function pointers suffice because the lambdas capture nothing. An ASSERT inside one
    // leaves only that lambda, so the loop below carries on after it.
    void (*make)();
    void (*check)(const testsupport::TempFolder& folder);
  };
  const Case cases[] = {
      {"a file", [] { std::ofstream("temp.dat") << "1\r\n 9.0E+0000 "; },
       [](const testsupport::TempFolder& folder) {
         EXPECT_EQ(folder.read("temp.dat"), "1\r\n 9.0E+0000 ");
       }},
      {"a link to a user's file",
       [] {
         std::ofstream("mine.txt") << "user data\n";
         ASSERT_EQ(symlink("mine.txt", "temp.dat"), 0);
       },
       [](const testsupport::TempFolder& folder) {
         char target[64] = {};
         // readlink writes no terminating zero; the zeroed buffer and the byte held back from its
         // size supply it.
         ASSERT_GT(readlink("temp.dat", target, sizeof target - 1), 0);
         EXPECT_STREQ(target, "mine.txt");
         EXPECT_EQ(folder.read("mine.txt"), "user data\n");
       }},
      {"a folder",
       [] {
         ASSERT_EQ(mkdir("temp.dat", 0700), 0);
         std::ofstream("temp.dat/inside") << "kept";
       },
       [](const testsupport::TempFolder& folder) {
         EXPECT_EQ(folder.read("temp.dat/inside"), "kept");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a link does not touch its target, so mine.txt needs a removal of its own before the
    // next case.
    std::filesystem::remove_all("temp.dat");
    std::filesystem::remove_all("mine.txt");
    c.make();
    // Taken after the entry is made, so the later comparison catches both a vanished entry and a
    // leftover scratch file.
    const std::vector<std::string> before = folder_.names();
    testsupport::ScriptedConsole con("n\n");
    runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
    DETA(con, run.data(), run.AB);
    // A gate that took its matrix from the planted temp.dat would not arrive at 5.
    EXPECT_NE(con.plain().find(" 5.00000000000000000000E+0000 (k = 0)"), std::string::npos);
    EXPECT_EQ(folder_.names(), before);
    c.check(folder_);
  }
}

// A folder where no file can be made is the run's failure, whatever refuses it.
TEST_F(DetaGate, ScratchFileThatCannotBeMadeEndsTheGate) {
  for (int err : {EACCES, EROFS}) {
    testsupport::ScriptedConsole con("n\n");
    runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
    // Fails the very first file operation. Both error codes must lead to the same message.
    platform::test_seams().file_failure.fail(1, err);
    try {
      DETA(con, run.data(), run.AB);
      ADD_FAILURE() << "no error";
    } catch (const text::RunError& e) {
      EXPECT_STREQ(e.what(), "EInOutError: Access denied");
    }
    // Only the heading is out, so the scratch file is made before the question is asked.
    EXPECT_EQ(con.plain(), kHeading + "\n");
  }
}

// Every operation on the scratch file is checked: whichever fails ends the gate with its error.
TEST_F(DetaGate, EveryScratchFileFailureEndsTheGate) {
  {
    testsupport::ScriptedConsole con("n\n");
    runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
    // A trial run with no failure armed: the seam still counts the operations, which gives the
    // loop below its upper bound.
    platform::test_seams().file_failure.fail(0, 0);
    DETA(con, run.data(), run.AB);
  }
  const long operations = platform::test_seams().file_failure.counted;
  // Keeps the loop from passing emptily if the gate's file operations stopped going through the
  // seam.
  ASSERT_GT(operations, 5);
  for (long nth = 1; nth <= operations; ++nth) {
    testsupport::ScriptedConsole con("n\n");
    runstate::RunState run = loaded_system({{2, 1}, {1, 3}});
    // EIO is 5 on Linux, which is the 005 in the expected message.
    platform::test_seams().file_failure.fail(nth, EIO);
    try {
      DETA(con, run.data(), run.AB);
      ADD_FAILURE() << "operation " << nth << ": no error";
    } catch (const text::RunError& e) {
      EXPECT_STREQ(e.what(), "EInOutError: Unknown Run-Time error : 005") << "operation " << nth;
    }
    // Disarmed before the removal below, so that the clean-up runs without an injected failure.
    platform::test_seams().file_failure.fail(0, 0);
    // Holds even for the last operation, so all work on the scratch file is finished before the
    // user is asked anything.
    EXPECT_EQ(con.plain().find(kQuestion), std::string::npos) << "operation " << nth;
    // Clears what a failed round may have left, so that each round starts from the same state.
    platform::remove_scratch_file();
  }
}

}  // namespace
}  // namespace gt::frontend
