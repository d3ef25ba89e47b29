// The load stage with a scripted console over data files in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "numeric/kernels/kernels.h"
#include "platform/memory_limit.h"
#include "platform/test_seams.h"
#include "testsupport/scripted_console.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::frontend {
namespace {

namespace fs = std::filesystem;

class LoadTest : public ::testing::Test {
 protected:
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Loads `data` as the file "d.txt" typed at the prompt.
  runstate::RunState load(const std::string& data) {
    write("d.txt", data);
    console_ = std::make_unique<testsupport::ScriptedConsole>("d.txt\n");
    runstate::RunState run;
    run.console = console_.get();
    LETTURA_DATI(run);
    return run;
  }

  std::unique_ptr<testsupport::ScriptedConsole> console_;
  testsupport::WorkingFolder folder_;
};

TEST_F(LoadTest, FileLayoutsLoadTheSameValues) {
  struct Case {
    const char* name;
    const char* data;
    const char* kind;
  };
  const Case cases[] = {
      {"one row per line", "VGA\n10 4\n2\n2 1 5\n1 -1 1\n", "VGA"},
      {"settings on two lines, remarks", "TXT remark\n\n 10\n4 99\n2 rest\n2 1\n5 1 -1 1", "TXT"},
      {"two rows on one line, CR LF", "xls\r\n10\t4\r\n2\r\n2 1 5 1 -1 1 7 8 9\r\n", "xls"},
      {"leading blank kept in the kind", " TXT\n10 4\n2\n2 1 5\n1 -1 1\n", " TX"},
      {"empty kind", "\n10 4\n2\n2 1 5\n1 -1 1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runstate::RunState run = load(c.data);
    EXPECT_EQ(run.SETOUTPUT, c.kind);
    EXPECT_EQ(run.SETNUMTOT, 10u);
    EXPECT_EQ(run.SETNUMVIRG, 4u);
    ASSERT_EQ(run.N, 2u);
    EXPECT_EQ(run.AB.data, (std::vector<long double>{2, 1, 5, 1, -1, 1}));
    EXPECT_EQ(run.X, (std::vector<long double>{0, 0}));
    EXPECT_EQ(run.C, (std::vector<long double>{0, 0}));
    EXPECT_TRUE(run.FILEOK);
    EXPECT_EQ(run.FILE_INPUT, "d.txt");
  }
}

TEST_F(LoadTest, MissingLastValueAfterALineEndReadsAsZero) {
  runstate::RunState run = load("VGA\n10 4\n1\n7\n");
  EXPECT_EQ(run.AB.data, (std::vector<long double>{7, 0}));
  EXPECT_THROW(load("VGA\n10 4\n1\n7"), text::RunError);
  EXPECT_THROW(load("VGA\n10 4\n2\n1 2 3\n4\n"), text::RunError);
}

TEST_F(LoadTest, ScreenShowsHeadingPromptAndCompletion) {
  load("VGA\n10 4\n1\n7 21\n");
  EXPECT_EQ(console_->marked(),
            "{fg 9} ========================== INSERIMENTO DATI DI INPUT "
            "===========================\n\n{fg 7} Nome file dati input = {fg 14}d.txt\n"
            "\n{fg 10} Lettura e controllo del file di input completata.\n"
            " Elaborazione in corso...\n{delay 1000}{clear}");
}

TEST_F(LoadTest, NameIsCutToFiftyCharacters) {
  const std::string name50(50, 'a');
  write(name50, "VGA\n10 4\n1\n7 21\n");
  testsupport::ScriptedConsole console(name50 + "bcd\n");
  runstate::RunState run;
  run.console = &console;
  LETTURA_DATI(run);
  EXPECT_EQ(run.FILE_INPUT, name50);
  EXPECT_THAT(console.plain(), ::testing::HasSubstr(" Nome file dati input = " + name50 + "bcd\n"));
}

TEST_F(LoadTest, FoldersAndBlankNamesAreNotDataFiles) {
  fs::create_directory("cartella");
  write("d.txt", "VGA\n10 4\n1\n7 21\n");
  testsupport::ScriptedConsole console("cartella\n   \nd.txt\n");
  runstate::RunState run;
  run.console = &console;
  LETTURA_DATI(run);
  const std::string missing = " Il file indicato non esiste, controllare e riprovare.\n\n";
  EXPECT_THAT(console.plain(), ::testing::HasSubstr("= cartella\n" + missing +
                                                    " Nome file dati input =    \n" + missing));
}

TEST(PeakMemory, CountsEveryMatrixAndSaturates) {
  // AB and its copy (2 x 2 x 3), T (2 x 2), X and C, and what numeric::kernels::detgen takes
  // besides.
  EXPECT_EQ(peak_memory_bytes(2),
            (12 + 4 + 4) * sizeof(long double) + numeric::kernels::detgen_work_bytes(2));
  EXPECT_GT(numeric::kernels::detgen_work_bytes(2), 4 * sizeof(long double));
  EXPECT_EQ(peak_memory_bytes(2147483647), UINT64_MAX);
}

TEST_F(LoadTest, SystemBeyondTheMemoryLimitIsRefusedBeforeAllocating) {
  platform::test_seams().memory_limit = peak_memory_bytes(100) - 1;
  try {
    load("VGA\n10 4\n100\n");
    ADD_FAILURE() << "loaded";
  } catch (const text::RunError& e) {
    EXPECT_STREQ(e.what(), "EOutOfMemory: Out of memory");
  }
  platform::test_seams().memory_limit = 0;
}

}  // namespace
}  // namespace gt::frontend
