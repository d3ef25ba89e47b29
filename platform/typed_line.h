// A line typed at the console, read in bounded memory, and the form in which the program shows
// typed text back where no terminal echoed it. However long the line, only the characters the
// dialogue uses are kept; the rest passes through a small buffer on its way to the echo.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "text/source.h"

namespace gt::platform {

// Receives the bytes of a line as they are read, piece by piece, for its echo.
using LineEcho = std::function<void(std::string_view bytes)>;

// Reads the line at the position of `in`: keeps its first `max_len` bytes, hands every byte of
// the line (its line end aside) to `echo`, when there is one, and takes the line end. The line
// ends at LF, CR LF, a CR alone, byte 26 or the end of the data; a byte 26 stays unread.
std::string read_typed_line(text::Source& in, std::size_t max_len, const LineEcho& echo = {});

// The same up to the line end, which stays unread: for a terminal, where a CR ends the line at
// once and waiting for an LF that may follow would wait for the next line typed.
std::string read_typed_text(text::Source& in, std::size_t max_len, const LineEcho& echo = {});

// Appends `bytes` to `out` with every control character in caret form, as a terminal echoes
// typing: "^[" for ESC, "^@" for NUL, "^?" for DEL. A tab stays a tab, as a terminal shows it;
// bytes from 128 up (UTF-8 among them) stay as they are.
void append_caret_form(std::string& out, std::string_view bytes);

}  // namespace gt::platform
