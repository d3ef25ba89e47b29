// System files: the one reader of a small file, with its bound and its errno, and the one rule
// for the whole numbers the kernel writes in them.
#include "platform/system_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "testsupport/temp_folder.h"

namespace gt::platform {
namespace {

TEST(ParseSystemNumber, TableOfTexts) {
  struct Case {
    const char* text;
    unsigned base;
    std::optional<uint64_t> expected;
  };
  const Case cases[] = {
      {"42", 10, 42},
      {"42\n", 10, 42},         // a file's line end
      {"  42 \t\r\n", 10, 42},  // blanks around it
      {"0", 10, 0},
      {"18446744073709551615", 10, UINT64_MAX},
      {"18446744073709551616", 10, std::nullopt},  // overflow
      {"99999999999999999999999", 10, std::nullopt},
      {"", 10, std::nullopt},
      {" \n", 10, std::nullopt},
      {"max\n", 10, std::nullopt},  // a cgroup without a limit
      {"-1", 10, std::nullopt},
      {"+1", 10, std::nullopt},
      {"4 2", 10, std::nullopt},
      {"42kB", 10, std::nullopt},
      {"12a", 10, std::nullopt},
      {"7f00aB", 16, 0x7f00ab},  // an address of /proc/self/maps
      {"ffffffffffffffff", 16, UINT64_MAX},
      {"10000000000000000", 16, std::nullopt},
      {"0x10", 16, std::nullopt},
      {"g", 16, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
    EXPECT_EQ(parse_system_number(c.text, c.base), c.expected);
  }
}

TEST(ParseSystemSigned, TableOfTexts) {
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"3\n", 3},
      {"-1\n", -1},  // a package the kernel does not know
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775807", -INT64_MAX},
      {"9223372036854775808", std::nullopt},  // overflow
      {"-", std::nullopt},
      {"- 1", std::nullopt},
      {"--1", std::nullopt},
      {"", std::nullopt},
      {"abc\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(parse_system_signed(c.text), c.expected);
  }
}

TEST(ReadSmallFile, WholeFileUpToTheLimit) {
  testsupport::TempFolder folder;
  folder.write("value", "12345\n");
  EXPECT_EQ(read_small_file(folder.file("value"), 6), "12345\n");
  EXPECT_EQ(read_small_file(folder.file("value"), kSmallFileLimit), "12345\n");
  folder.write("empty", "");
  EXPECT_EQ(read_small_file(folder.file("empty"), 0), "");

  errno = 0;
  EXPECT_EQ(read_small_file(folder.file("value"), 5), std::nullopt);  // one byte too long
  EXPECT_EQ(errno, EFBIG);
  // Longer than one read's buffer.
  const std::string long_text(10000, '7');
  folder.write("long", long_text);
  EXPECT_EQ(read_small_file(folder.file("long"), 10000), long_text);
  errno = 0;
  EXPECT_EQ(read_small_file(folder.file("long"), 9999), std::nullopt);
  EXPECT_EQ(errno, EFBIG);
}

TEST(ReadSmallFile, MissingFileAndFolderGiveTheirErrno) {
  testsupport::TempFolder folder;
  errno = 0;
  EXPECT_EQ(read_small_file(folder.file("missing"), kSmallFileLimit), std::nullopt);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(read_small_file(folder.path(), kSmallFileLimit), std::nullopt);
  EXPECT_EQ(errno, EISDIR);
}

// A file of the kernel's own, read whole although its size says 0.
TEST(ReadSmallFile, ReadsAProcFileWhoseSizeIsZero) {
  const std::optional<std::string> status = read_small_file("/proc/self/status", kSmallFileLimit);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("VmData:"), std::string::npos);
}

}  // namespace
}  // namespace gt::platform
