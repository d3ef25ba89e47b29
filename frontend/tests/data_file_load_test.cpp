// The load stage: the reading of a data file's contents without a console, from small files in
// a temporary folder and from bytes in memory; the dialogue and the load's screen with a
// scripted console.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "extended/extended.h"
#include "frontend/data_file.h"
#include "frontend/frontend.h"
#include "frontend/memory_budget.h"
#include "platform/memory_limit.h"
#include "platform/test_seams.h"
#include "testsupport/scripted_console.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"
#include "text/source.h"

namespace gt::frontend {
namespace {

namespace fs = std::filesystem;

// Unpacking lets the tests compare whole matrices, row after row, with plain numbers. Equality
// does not tell 0 from -0, so a test that cares about the sign must look at it separately.
std::vector<long double> values_of(const runstate::PackedMatrix& m) {
  std::vector<long double> values;
  for (const extended::Packed& p : m.values()) values.push_back(extended::unpack(p));
  return values;
}

std::vector<long double> values_of(const std::vector<extended::Packed>& packed) {
  std::vector<long double> values;
  for (const extended::Packed& p : packed) values.push_back(extended::unpack(p));
  return values;
}

class LoadTest : public ::testing::Test {
 protected:
  static void write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so the file is written out and closed by the end of this
    // statement, before it is opened for reading. Binary mode keeps CR LF as given, and a second
    // write under the same name replaces the first.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Reads `data` as the contents of the data file "d.txt", without a console.
  static runstate::LoadedData read(const std::string& data) {
    write("d.txt", data);
    int err = 0;
    std::unique_ptr<platform::InputFile> file = platform::InputFile::open_data("d.txt", err);
    // This is not a text::RunError, so a file that fails to open cannot pass for a refusal of its
    // contents.
    if (file == nullptr) throw std::runtime_error("d.txt does not open");
    // The room is asked for at each call, so a limit set through the test seams beforehand takes
    // effect here.
    return read_data_file(*file, platform::memory_room(), nullptr);
  }
  // Loads `data` as the file "d.txt" typed at the prompt.
  runstate::LoadedData load(const std::string& data) {
    write("d.txt", data);
    // The console is kept in the fixture so that a test can look at what was shown after the load
    // returns.
    console_ = std::make_unique<testsupport::ScriptedConsole>("d.txt\n");
    return LETTURA_DATI(*console_);
  }

  // Null until load() runs; tests that go through read() have no console.
  std::unique_ptr<testsupport::ScriptedConsole> console_;
  testsupport::WorkingFolder folder_;
};

TEST_F(LoadTest, FileLayoutsLoadTheSameValues) {
  struct Case {
    const char* name;
    const char* data;
    const char* kind;
  };
  // Each text must give the same settings and the same rows, 2 1 5 and 1 -1 1. Numbers may run
  // across line ends, while what follows the decimals or the count on its line (99, rest) is
  // skipped, as are values past the sixth (7 8 9). The kind is the first three characters, blanks
  // included, so " TXT" gives " TX".
  const Case cases[] = {
      {"one row per line", "VGA\n10 4\n2\n2 1 5\n1 -1 1\n", "VGA"},
      {"settings on two lines, remarks", "TXT remark\n\n 10\n4 99\n2 rest\n2 1\n5 1 -1 1", "TXT"},
      {"two rows on one line, CR LF", "xls\r\n10\t4\r\n2\r\n2 1 5 1 -1 1 7 8 9\r\n", "xls"},
      {"leading blank kept in the kind", " TXT\n10 4\n2\n2 1 5\n1 -1 1\n", " TX"},
      {"empty kind", "\n10 4\n2\n2 1 5\n1 -1 1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const runstate::LoadedData data = read(c.data);
    EXPECT_EQ(data.SETOUTPUT, c.kind);
    EXPECT_EQ(data.SETNUMTOT, 10u);
    EXPECT_EQ(data.SETNUMVIRG, 4u);
    // The checks below presume two equations, so a wrong count ends the test here.
    ASSERT_EQ(data.N, 2u);
    EXPECT_EQ(data.loaded_matrix.rows(), 2u);
    EXPECT_EQ(data.loaded_matrix.cols(), 3u);
    EXPECT_EQ(values_of(data.loaded_matrix), (std::vector<long double>{2, 1, 5, 1, -1, 1}));
    // The identity of the file read, which no report may be written over.
    EXPECT_TRUE(data.data_file.known);
  }
}

TEST_F(LoadTest, MissingLastValueAfterALineEndReadsAsZero) {
  // One equation needs two values and the file has only the 7; the line end after it lets the
  // second read as 0. Without that line end the load refuses the file, and so it does when two of
  // six values are missing, line end or not.
  const runstate::LoadedData data = read("VGA\n10 4\n1\n7\n");
  EXPECT_EQ(values_of(data.loaded_matrix), (std::vector<long double>{7, 0}));
  EXPECT_THROW(read("VGA\n10 4\n1\n7"), text::RunError);
  EXPECT_THROW(read("VGA\n10 4\n2\n1 2 3\n4\n"), text::RunError);
}

// The refusals of the file's contents, each with the run-time error it ends the run with.
TEST_F(LoadTest, MalformedOrOutOfRangeContentsAreRefused) {
  struct Case {
    const char* name;
    const char* data;
    text::RunError error;
  };
  // A number that reads well but lies outside its bounds gives the range error: 2147483648 is one
  // more than a signed 32-bit count can hold. A text that is not of the expected form gives
  // invalid input, which includes a sign before a width and 1.0 for a count.
  const Case cases[] = {
      {"no equations", "VGA\n10 4\n0\n", text::range_error()},
      {"n beyond a signed 32-bit count", "VGA\n10 4\n2147483648\n1\n", text::range_error()},
      {"width beyond the text forms", "VGA\n32768 4\n1\n7 1\n", text::range_error()},
      {"decimals beyond the text forms", "VGA\n10 32768\n1\n7 1\n", text::range_error()},
      {"negative count", "VGA\n-1 4\n1\n7 1\n", text::invalid_input()},
      {"count with a decimal point", "VGA\n10 4\n1.0\n7 1\n", text::invalid_input()},
      {"decimal comma in a value", "VGA\n10 4\n1\n7,5 1\n", text::invalid_input()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read(c.data);
      // Reached only when the contents were accepted; the trace above names the case.
      ADD_FAILURE() << "read";
    } catch (const text::RunError& e) {
      // The refusals share one type, so only the message tells a range error from invalid input.
      EXPECT_STREQ(e.what(), c.error.what());
    }
  }
}

// The values' reading on its own, from bytes in memory: row by row into the array given, and the
// largest finite magnitude, which decides how wide the reports' lines may grow.
TEST(ReadValues, FillsTheArrayAndGivesTheLargestFiniteMagnitude) {
  text::MemorySource in("1 -250.5\n3 4 inf -6\n9 9 9\n", 4);
  // The array is filled with -1, a value the input does not contain, so an element left unwritten
  // would not match. Two equations take 2 * 3 = 6 values, and the row of nines is left over.
  std::vector<extended::Packed> packed(6, extended::pack(-1.0L));
  // The sign is dropped and the infinity does not count, which leaves 250.5. From such a figure
  // longest_value_text finds the room for a value: with two decimals, 250.50 takes 6 characters
  // and a sign makes 7.
  EXPECT_EQ(read_matrix_values(in, packed.data(), 2, 2, nullptr), 250.5L);
  const std::vector<long double> values = values_of(packed);
  EXPECT_EQ(values[0], 1.0L);
  EXPECT_EQ(values[1], -250.5L);
  EXPECT_EQ(values[5], -6.0L);
  EXPECT_TRUE(std::isinf(values[4]));

  text::MemorySource zeros("0 -0\n", 2);
  std::vector<extended::Packed> two(2, extended::pack(-1.0L));
  EXPECT_EQ(read_matrix_values(zeros, two.data(), 1, 2, nullptr), 0.0L);
  // -0 equals 0 in a comparison, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(extended::unpack(two[1])));
}

TEST_F(LoadTest, ScreenShowsHeadingPromptAndCompletion) {
  const runstate::LoadedData data = load("VGA\n10 4\n1\n7 21\n");
  // The screen is compared as one text with its colour, delay and clear marks, so a change in
  // order or colour fails too. The delay stands before the clear, which leaves the completion
  // message in view for a while.
  EXPECT_EQ(console_->marked(),
            "{fg 9} ========================== INSERIMENTO DATI DI INPUT "
            "===========================\n\n{fg 7} Nome file dati input = {fg 14}d.txt\n"
            "\n{fg 10} Lettura e controllo del file di input completata.\n"
            " Elaborazione in corso...\n{delay 1000}{clear}");
  EXPECT_EQ(data.N, 1u);
  EXPECT_EQ(values_of(data.loaded_matrix), (std::vector<long double>{7, 21}));
}

TEST_F(LoadTest, NameIsCutToFiftyCharacters) {
  const std::string name50(50, 'a');
  write(name50, "VGA\n10 4\n1\n7 21\n");
  // The typed name has 53 characters and the file's name 50, so the file opens only if the last
  // three are cut. The screen still shows the name as typed.
  testsupport::ScriptedConsole console(name50 + "bcd\n");
  const ChosenDataFile chosen = ask_data_file(console);
  EXPECT_EQ(chosen.FILE_INPUT, name50);
  ASSERT_NE(chosen.file, nullptr);
  EXPECT_THAT(console.plain(), ::testing::HasSubstr(" Nome file dati input = " + name50 + "bcd\n"));
}

TEST_F(LoadTest, FoldersAndBlankNamesAreNotDataFiles) {
  fs::create_directory("cartella");
  write("d.txt", "VGA\n10 4\n1\n7 21\n");
  // Each refused name brings the message and the prompt again, so the script needs three answers
  // to reach the file. The folder does exist, yet it gets the same message as a missing file.
  testsupport::ScriptedConsole console("cartella\n   \nd.txt\n");
  const ChosenDataFile chosen = ask_data_file(console);
  EXPECT_EQ(chosen.FILE_INPUT, "d.txt");
  ASSERT_NE(chosen.file, nullptr);
  const std::string missing = " Il file indicato non esiste, controllare e riprovare.\n\n";
  EXPECT_THAT(console.plain(), ::testing::HasSubstr("= cartella\n" + missing +
                                                    " Nome file dati input =    \n" + missing));
}

TEST_F(LoadTest, SystemBeyondTheMemoryLimitIsRefusedBeforeAllocating) {
  // The budget adds the threads' needs and the program's margin to this peak, so a limit one byte
  // below the peak cannot admit even one thread.
  platform::test_seams().memory_limit = peak_memory_bytes(100) - 1;
  try {
    // No matrix values follow the count, so a load that read them before checking the memory would
    // end with another error.
    read("VGA\n10 4\n100\n");
    ADD_FAILURE() << "loaded";
  } catch (const text::RunError& e) {
    EXPECT_STREQ(e.what(), "EOutOfMemory: Out of memory");
  }
  // The setting is not tied to the fixture, so it is put back here; otherwise later tests in the
  // same process would load under this limit.
  platform::test_seams().memory_limit = 0;
}

}  // namespace
}  // namespace gt::frontend
