// The colour sequence, digit by digit.
#include "platform/terminal_codes.h"

namespace gt::platform {
namespace {

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void put_code(int code, char* seq, std::size_t& size) noexcept {
  seq[size++] = static_cast<char>('0' + code / 10);
  seq[size++] = static_cast<char>('0' + code % 10);
}

}  // namespace

std::size_t colour_sequence(int fg, int bg, char* seq) noexcept {
  std::size_t size = 0;
  seq[size++] = '\x1b';
  seq[size++] = '[';
  if (fg != kNoColour) put_code((fg < 8 ? 30 : 90) + kAnsiColour[fg & 7], seq, size);
  if (fg != kNoColour && bg != kNoColour) seq[size++] = ';';
  if (bg != kNoColour) put_code(40 + kAnsiColour[bg & 7], seq, size);
  seq[size++] = 'm';
  return size;
}

}  // namespace gt::platform
