// The ANSI sequences that the console writes on a terminal, composed in one place and without
// the library, so that a signal handler writes the same bytes as the console. Colours are those
// of the PC palette (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey, 8-15
// their bright forms; backgrounds 0-7).
#pragma once

#include <cstddef>

namespace gt::platform {

constexpr char kReset[] = "\x1b[0m";
// Back to the start of the line and clear it, in the default attributes.
constexpr char kEraseLine[] = "\x1b[0m\r\x1b[K";
// Clears the screen and puts the cursor in its top left corner.
constexpr char kClearScreen[] = "\x1b[2J\x1b[H";

// No colour of that kind in a sequence.
constexpr int kNoColour = -1;
// The room a colour sequence needs.
constexpr std::size_t kColourSequenceSize = 8;

// "\x1b[" fg ";" bg "m", either colour left out when it is kNoColour, into `seq` (at least
// kColourSequenceSize bytes); returns its length. Async-signal-safe.
std::size_t colour_sequence(int fg, int bg, char* seq) noexcept;

}  // namespace gt::platform
