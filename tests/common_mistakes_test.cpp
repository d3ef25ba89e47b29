// The mistakes users make in data files and at the prompts, run through the built program: what
// each one leads to, as the user's guide tells it (docs/guide.md, "Common mistakes" and "The end
// of the input").
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace gt::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kWarnings[] =
    " Nel file di input non e' stato indicato il tipo di output.\n"
    " Per default la stampa dei risultati avviene a video.\n";

// Stray characters in numbers and counts end the run with the error report before any screen
// after the load.
TEST(CommonMistakes, MalformedNumbersAndCountsAreRefused) {
  for (const char* data : {
           "VGA\n10 4\n2\n1 2,5 3\n4 5 6\n",    // decimal comma
           "VGA\n10 4\n2\n1 2'000 3\n4 5 6\n",  // thousands separator
           "VGA\n10 4\n2\n1 2kg 3\n4 5 6\n",    // a unit
           "VGA\n10 4\n2\n1 2.5.1 3\n4 5 6\n",  // a second point
           "VGA\n10 4\n-3\n1 2 3\n4 5 6\n",     // a sign in a count
           "VGA\n10 4\n2\n1,2,3\n4,5,6\n",      // commas between values
           "VGA\n10 4\n2\n1 2 3\n4 5",          // a value missing, no line end at the end
           "VGA\n10 4\n2\n1 2 3\n4\n",          // n larger: more than the last value missing
       }) {
    SCOPED_TRACE(data);
    Workdir dir;
    dir.write("dati.txt", data);
    ProgramRun run = run_program(dir, "dati.txt\nS\nS\n\n\n");
    expect_report(run, "EInOutError: Invalid input");
    EXPECT_THAT(run.out, Not(HasSubstr("Lettura e controllo del file di input completata.")));
  }
}

// Values that are not finite are read, and the run then ends with the invalid-operation report.
TEST(CommonMistakes, ValuesThatAreNotFiniteEndTheRun) {
  for (const char* value : {"inf", "nan", "-INF", "1e5000"}) {
    SCOPED_TRACE(value);
    Workdir dir;
    dir.write("dati.txt", std::string("VGA\n10 4\n2\n") + value + " 2 3\n4 5 6\n");
    expect_report(run_program(dir, "dati.txt\nn\nn\n\n\n"),
                  "EInvalidOp: Invalid floating point operation");
  }
}

// Values are one stream: a missing value or a wrong n regroups the values into another system,
// which is solved without a warning; the echo shows the matrix as it was read.
TEST(CommonMistakes, ValuesRegroupIntoAnotherSystem) {
  struct Case {
    const char* what;
    const char* data;
    const char* augmented_echo;
    const char* results;
  };
  for (const Case& c : {
           Case{"a value missing in a row, the file ending with a line end",
                "VGA\n10 4\n2\n1 2\n4 5 6\n",
                "     1.0000     2.0000     4.0000\n     5.0000     6.0000     0.0000\n",
                " Incognita 1 =    -6.0000\n Incognita 2 =     5.0000\n"},
           Case{"n smaller than the rows given", "VGA\n10 4\n2\n1 2 3 4\n5 6 7 8\n9 10 11 12\n",
                "     1.0000     2.0000     3.0000\n     4.0000     5.0000     6.0000\n",
                " Incognita 1 =    -1.0000\n Incognita 2 =     2.0000\n"},
           Case{"n larger by only the last value, the file ending with a line end",
                "VGA\n10 4\n2\n1 2 3\n4 5\n",
                "     1.0000     2.0000     3.0000\n     4.0000     5.0000     0.0000\n",
                " Incognita 1 =    -5.0000\n Incognita 2 =     4.0000\n"},
       }) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    dir.write("dati.txt", c.data);
    ProgramRun run = run_program(dir, "dati.txt\nn\nS\n\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(std::string(" Matrice globale/completa del sistema:\n\n") +
                                   c.augmented_echo));
    EXPECT_THAT(run.out, HasSubstr(c.results));
  }
}

// An output kind that is not exactly one of the six is warned about and the results go to the
// screen; no report is written.
TEST(CommonMistakes, OutputKindsNotRecognisedListOnScreen) {
  for (const std::string kind : {"\xef\xbb\xbfTXT", " TXT", "Txt", "XLs"}) {
    SCOPED_TRACE(kind);
    Workdir dir;
    dir.write("dati.txt", kind + "\n10 4\n2\n1 2 3\n4 5 6\n");
    ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(kWarnings));
    EXPECT_THAT(run.out, HasSubstr(" Incognita 2 =     2.0000\n"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
  }
}

// The end of the input stays the end: once it is reached after the name, it answers every
// remaining prompt as Enter, the echo questions included, so both matrices are printed.
TEST(CommonMistakes, EndOfInputAnswersEveryRemainingPromptAsEnter) {
  Workdir dir;
  dir.write("dati.txt", "VGA\n10 4\n2\n1 2 3\n4 5 6\n");
  ProgramRun run = run_program(dir, "dati.txt\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("(S/N)   \n     1.0000     2.0000\n     4.0000     5.0000\n"));
  EXPECT_THAT(run.out, HasSubstr(" Matrice globale/completa del sistema:\n\n     1.0000     2.0000 "
                                 "    3.0000\n"));
}

// Only the first 50 characters of a name are used: a longer name reaches the file named by its
// first 50, and is "non esiste" when there is none.
TEST(CommonMistakes, NamesAreCutAtFiftyCharacters) {
  const std::string fifty(46, 'a');
  const std::string name = fifty + ".txt";  // 50 characters
  ASSERT_EQ(name.size(), 50u);
  {
    Workdir dir;
    dir.write(name + "x", "VGA\n10 4\n1\n7 21\n");
    ProgramRun run = run_program(dir, name + "x\n");
    expect_report(run, "EInOutError: Read past end of file");
    EXPECT_THAT(run.out, HasSubstr(" Il file indicato non esiste, controllare e riprovare.\n"));
  }
  {
    Workdir dir;
    dir.write(name, "VGA\n10 4\n1\n7 21\n");
    ProgramRun run = run_program(dir, name + "-and-more\nn\nn\n\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr(" Incognita 1 =     3.0000\n"));
  }
}

}  // namespace
}  // namespace gt::testing
