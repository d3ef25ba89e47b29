// The console of a run: a text screen with the 16-colour PC palette, line-wise input with echo,
// and pauses. Stages reach it only through this interface, so a scripted console can stand in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/progress.h"

namespace gt::platform {

// Palette numbers of the colours the program uses.
enum Colour : int {
  kBlack = 0,
  kLightGrey = 7,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
};

struct LineInput {
  std::string text;     // the kept characters of the line (at most the requested number)
  bool at_end = false;  // the input was already at its end: nothing was read
};

class Console {
 public:
  virtual ~Console() = default;

  // Fills the screen with blanks in the current colours and puts the cursor top-left.
  virtual void clear_screen() = 0;
  virtual void text_color(int colour) = 0;       // foreground, 0 to 15
  virtual void text_background(int colour) = 0;  // background; only the low three bits count
  virtual void delay(unsigned milliseconds) = 0;
  // Writes text at the cursor in the current colours. A failed write throws RunError.
  virtual void write(std::string_view text) = 0;
  void write_line(std::string_view text = {}) {
    write(text);
    write("\n");
  }
  // Reads one line: its first `max_len` characters are kept, the rest of the line is dropped.
  virtual LineInput read_line(std::size_t max_len) = 0;
  // Writes `prompt` in `prompt_colour` and reads a line typed in `input_colour`, of which the
  // first `max_len` characters are kept. A console on a terminal may let the user edit the line
  // and complete file names; the others read it as read_line() does.
  virtual LineInput read_file_name(std::string_view prompt, int prompt_colour, int input_colour,
                                   std::size_t max_len) {
    text_color(prompt_colour);
    write(prompt);
    text_color(input_colour);
    return read_line(max_len);
  }
  // Reads one character and drops the rest of its line; byte 26 at the end of the input.
  virtual char read_char() = 0;
  // Hands any output held back to the screen now, before a long piece of work. Consoles that
  // hold nothing back need not override it.
  virtual void flush() {}
  // Starts the report of a long piece of work's progress; whatever it shows is gone when the
  // returned object is. Consoles without a screen to show it on keep the default.
  virtual std::unique_ptr<Progress> begin_progress() { return std::make_unique<NoProgress>(); }
};

}  // namespace gt::platform
