// Editing of the line typed at a prompt on a terminal, through GNU readline: Tab completes file
// and folder names taken as the whole line, the arrow keys move within it, and the up arrow
// recalls the lines typed earlier in the run. Readline reads TERM and the user's inputrc; the
// program's own settings are applied after them. Readline's signal handling stays off: the
// program's handlers call the two signal-safe functions below to give the terminal back and to
// take it again.
#pragma once

#include <cstddef>
#include <string>

#include "platform/console.h"

namespace gt::platform {

// Reads one line from the terminal on standard input and output after `prompt`, whose colour
// changes stand between \001 and \002, and keeps its first `max_len` characters. at_end when
// the line ends the input (Ctrl-D on an empty line). A failed read throws RunError.
LineInput edit_line(const std::string& prompt, std::size_t max_len);

// Async-signal-safe; does nothing unless a line is being edited. Gives the terminal the modes
// it had before the editing began, then writes `echo` (a control key as the terminal echoes
// it, such as "^C"; null for none) when those modes echo control characters.
void release_edited_terminal(const char* echo) noexcept;

// Async-signal-safe, after a stop that released the terminal: takes the editing modes again,
// and the prompt and the typed text are redrawn before the next key is read.
void retake_edited_terminal() noexcept;

}  // namespace gt::platform
