// A line typed at the console, read in bounded memory, and the form in which the program shows
// typed text back where no terminal echoed it. However long the line, only the characters the
// dialogue uses are kept; the rest passes through a small buffer on its way to the echo. The
// rule by which a console takes its lines and characters is here too, so that the console on
// standard input and the scripted console of the tests read their input the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"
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

// Takes the line at the position of the input, keeping its first `max_len` characters.
using TakeLine = std::function<std::string(std::size_t max_len)>;

// Console::read_line on `in`: at the end of the input nothing is read and the line is at_end;
// else `take` takes the line.
LineInput read_console_line(text::Source& in, std::size_t max_len, const TakeLine& take);

// Console::read_char on `in`: byte 26 at the end of the input; else the line's first byte as it
// stands (the CR or LF of an empty line), and `take` takes the whole line.
char read_console_char(text::Source& in, const TakeLine& take);

// How a console whose input is no terminal takes a line: read_typed_line() with every byte of
// the line handed to `echo` as it is read, then `end_echo` for its line end, since no terminal
// echoed the typing.
std::string take_echoed_line(text::Source& in, std::size_t max_len, const LineEcho& echo,
                             const std::function<void()>& end_echo);

// Appends `bytes` to `out` with every control character in caret form, as a terminal echoes
// typing: "^[" for ESC, "^@" for NUL, "^?" for DEL. A tab stays a tab, as a terminal shows it;
// bytes from 128 up (UTF-8 among them) stay as they are.
void append_caret_form(std::string& out, std::string_view bytes);

}  // namespace gt::platform
