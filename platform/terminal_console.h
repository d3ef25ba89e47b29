// The console on the process's standard input and output. On a terminal, colours and clearing
// are ANSI sequences; when standard output is not a terminal no sequence is written. When
// standard input is not a terminal, each line read is written back, so that a scripted run's
// transcript reads like the screen: byte for byte, or on a terminal with its control characters
// in caret form. Lines are read in constant memory however long they are. A full non-blocking
// standard output is waited on. While the program is a job in the background of its terminal it
// draws no progress indicator, a stop or a continuation leaves the colours alone, and before
// its next text or clearing it stops until it is in the foreground (terminal_foreground.h).
// After a stop at a prompt, a continuation in the foreground draws the prompt again.
#pragma once

#include <memory>

#include "platform/console.h"

namespace gt::platform {

// The console of the process; its terminal attributes are reset by the exit hooks.
std::unique_ptr<Console> make_terminal_console();

}  // namespace gt::platform
