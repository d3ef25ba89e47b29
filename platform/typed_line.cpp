// Reading a typed line a buffer at a time, the consoles' rule for lines and characters, and
// the caret form.
#include "platform/typed_line.h"

#include <algorithm>

#include "text/text.h"

namespace gt::platform {

// Two steps in a fixed order: read_typed_text() stops in front of the line end, and only then is
// the line end taken, so the next read starts on the following line.
std::string read_typed_line(text::Source& in, std::size_t max_len, const LineEcho& echo) {
  std::string kept = read_typed_text(in, max_len, echo);
  text::read_line_end(in);
  return kept;
}

std::string read_typed_text(text::Source& in, std::size_t max_len, const LineEcho& echo) {
  std::string kept;
  for (;;) {
    if (!in.fill()) break;
    const char* start = in.pos();
    const char* limit = in.limit();
    // The scan stays inside the bytes already buffered, so a long line is handled in pieces
    // instead of being held whole.
    const char* p = start;
    while (p != limit && *p != '\n' && *p != '\r' && *p != text::kDataEnd) ++p;
    const std::size_t size = static_cast<std::size_t>(p - start);
    // With max_len 3 and "abcdef" arriving two bytes at a time, this keeps "ab", then min(2, 3 -
    // 2) = 1 byte, "c", then nothing, while the echo still gets all six.
    if (kept.size() < max_len) kept.append(start, std::min(size, max_len - kept.size()));
    if (echo && size != 0) echo(std::string_view(start, size));
    in.skip(size);
    if (p != limit) break;  // at the line end or at byte 26
  }
  return kept;
}

LineInput read_console_line(text::Source& in, std::size_t max_len, const TakeLine& take) {
  LineInput line;
  if (text::at_data_end(in)) {
    line.at_end = true;
    return line;
  }
  line.text = take(max_len);
  return line;
}

char read_console_char(text::Source& in, const TakeLine& take) {
  if (text::at_data_end(in)) return static_cast<char>(text::kDataEnd);
  // The byte has to be read before take(0), which consumes the line and keeps none of it.
  const char c = static_cast<char>(in.peek());
  take(0);
  return c;
}

std::string take_echoed_line(text::Source& in, std::size_t max_len, const LineEcho& echo,
                             const std::function<void()>& end_echo) {
  std::string kept = read_typed_line(in, max_len, echo);
  end_echo();
  return kept;
}

void append_caret_form(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 32 && c != '\t') || u == 127) {
      out += '^';
      // Flipping bit 64 gives the caret letter: ESC is 27 and becomes 91, "["; DEL is 127 and
      // becomes 63, "?".
      out += static_cast<char>(u ^ 64);
    } else {
      out += c;
    }
  }
}

}  // namespace gt::platform
