// A typed line read a buffer at a time: what is kept, what is echoed and where the next read
// starts, whatever the line's length and however the input arrives; and the caret form.
#include "platform/typed_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/source.h"
#include "text/text.h"

namespace gt::platform {
namespace {

TEST(TypedLine, KeptEchoedAndLeftAcrossRefills) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t max_len;
    std::string kept;
    std::string echoed;
    std::string left;  // what the next read meets
  };
  const Case cases[] = {
      {"LF", "abcdef\nnext", 3, "abc", "abcdef", "next"},
      {"CR LF", "abcdef\r\nnext", 50, "abcdef", "abcdef", "next"},
      {"CR alone", "ab\rnext", 50, "ab", "ab", "next"},
      {"CR then CR", "ab\r\rnext", 50, "ab", "ab", "\rnext"},
      {"empty line", "\nnext", 50, "", "", "next"},
      {"nothing kept", "yes\nnext", 0, "", "yes", "next"},
      {"byte 26 stays unread",
       "ab\x1a"
       "cd\n",
       50, "ab", "ab",
       "\x1a"
       "cd\n"},
      {"end of the data without a line end", "abc", 50, "abc", "abc", ""},
      {"NUL and ESC are bytes of the line", std::string("a\0\x1b[31m\n", 8), 50,
       std::string("a\0\x1b[31m", 7), std::string("a\0\x1b[31m", 7), ""},
  };
  for (const Case& c : cases) {
    // Every way of cutting the input into refills gives the same line.
    for (std::size_t chunk : {1, 2, 3, 4096}) {
      SCOPED_TRACE(std::string(c.name) + ", refills of " + std::to_string(chunk));
      text::MemorySource in(c.input, chunk);
      std::string echoed;
      std::string kept = read_typed_line(in, c.max_len, [&](std::string_view bytes) {
        EXPECT_FALSE(bytes.empty());
        echoed.append(bytes);
      });
      EXPECT_EQ(kept, c.kept);
      EXPECT_EQ(echoed, c.echoed);
      std::string left;
      while (in.peek() != text::Source::kEnd) {
        left += static_cast<char>(in.peek());
        in.advance();
      }
      EXPECT_EQ(left, c.left);
    }
  }
}

// Regression: a line was held whole in memory, so an endless one (standard input /dev/zero)
// grew without bound. It goes through in pieces no larger than the input's buffer.
TEST(TypedLine, LongLineGoesThroughInBufferSizedPieces) {
  const std::size_t length = std::size_t{8} << 20;
  std::string line(length, 'x');
  line[length / 2] = 'y';
  line += "\nN\n";
  text::MemorySource in(line, 4096);
  std::size_t echoed = 0, largest = 0;
  bool y_at_middle = false;
  std::string kept = read_typed_line(in, 50, [&](std::string_view bytes) {
    const std::size_t y = bytes.find('y');
    if (y != std::string_view::npos) y_at_middle = echoed + y == length / 2;
    echoed += bytes.size();
    largest = std::max(largest, bytes.size());
  });
  EXPECT_EQ(kept, std::string(50, 'x'));
  EXPECT_EQ(echoed, length);
  EXPECT_TRUE(y_at_middle);
  EXPECT_LE(largest, 4096u);
  EXPECT_EQ(read_typed_line(in, 1), "N");
}

TEST(TypedLine, CaretFormOfControlCharacters) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"\x1b]0;title\x07", "^[]0;title^G"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x7f", "^?"},
      {"\x1f\x01", "^_^A"},
      {"a\tb", "a\tb"},                            // a tab shows as a terminal shows it
      {"caff\xc3\xa8 \x9b", "caff\xc3\xa8 \x9b"},  // bytes from 128 up as they are
  };
  for (const Case& c : cases) {
    std::string out = "<";
    append_caret_form(out, c.bytes);
    EXPECT_EQ(out, "<" + c.shown);
  }
}

}  // namespace
}  // namespace gt::platform
