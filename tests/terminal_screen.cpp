// The screens of a program's output (terminal_screen.h): the bytes are fed to a libvterm
// terminal piece by piece, cut at each clearing of the screen, and every cell is read back as its
// character with its colours written out only where they change.
#include "tests/terminal_screen.h"

#include <vterm.h>

#include <memory>

namespace gt::testing {
namespace {

std::string colour_name(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return "d";
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return std::to_string(colour.indexed.idx);
  return "rgb" + std::to_string(colour.rgb.red) + "," + std::to_string(colour.rgb.green) + "," +
         std::to_string(colour.rgb.blue);
}

Screen snapshot(VTermScreen* screen, int rows, int columns) {
  Screen shown;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    std::string colours;
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      // The foreground of a blank cell cannot be seen, so it is no part of the screen.
      const uint32_t ch = cell.chars[0];
      const bool blank = ch == 0 || ch == ' ';
      // Appended piece by piece: g++ 12 at -O3 takes "{" + a temporary string for an
      // overlapping copy and warns (-Wrestrict) where there is none.
      std::string here = "{";
      here += blank ? std::string("-") : colour_name(cell.fg, true);
      here += '/';
      here += colour_name(cell.bg, false);
      here += '}';
      if (here != colours) {
        line += here;
        colours = here;
      }
      line += ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
    }
    shown.push_back(line);
  }
  return shown;
}

}  // namespace

std::vector<Screen> screens_of(const std::string& bytes, int rows, int columns) {
  std::unique_ptr<VTerm, void (*)(VTerm*)> term(vterm_new(rows, columns), vterm_free);
  vterm_set_utf8(term.get(), 1);
  VTermScreen* screen = vterm_obtain_screen(term.get());
  vterm_screen_reset(screen, 1);
  std::vector<Screen> screens;
  const std::string clear = "\x1b[2J";
  std::size_t from = 0;
  for (;;) {
    std::size_t at = bytes.find(clear, from);
    const std::size_t to = at == std::string::npos ? bytes.size() : at;
    vterm_input_write(term.get(), bytes.data() + from, to - from);
    screens.push_back(snapshot(screen, rows, columns));
    if (at == std::string::npos) break;
    vterm_input_write(term.get(), clear.data(), clear.size());
    from = at + clear.size();
  }
  return screens;
}

}  // namespace gt::testing
