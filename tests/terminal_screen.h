// What a terminal shows after a program's output, read back by a terminal emulator (libvterm),
// so that tests compare screens as a user sees them instead of the bytes that drew them.
#pragma once

#include <string>
#include <vector>

namespace gt::testing {

// One screen: a string per row, each cell's character preceded by "{fg/bg}" wherever its
// colours differ from the cell before ("d" for a default colour, else the palette index; the
// foreground of a blank, which cannot be seen, as "-").
using Screen = std::vector<std::string>;

// The screens that `bytes` showed on a terminal of `rows` x `columns`: the one just before each
// clearing of the screen, and the last one.
std::vector<Screen> screens_of(const std::string& bytes, int rows, int columns);

}  // namespace gt::testing
