// A console without a terminal for tests: input lines come from a script, and everything
// written is kept as a transcript. Lines read are echoed into the transcript followed by a
// line end, as the real console does when its input is not a terminal.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/typed_line.h"
#include "text/text.h"

namespace gt::platform {

class ScriptedConsole : public Console {
 public:
  // `input` is the whole typed input, lines ended as on a keyboard ("S\n").
  explicit ScriptedConsole(std::string input = {}) : input_(std::move(input)) {}

  // Everything written and echoed, without colours.
  const std::string& plain() const { return plain_; }
  // The same with every colour change marked: "{fg N}", "{bg N}", "{clear}", "{delay N}".
  const std::string& marked() const { return marked_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  void clear_screen() override { marked_ += "{clear}"; }
  void text_color(int colour) override {
    fg_ = colour & 15;
    marked_ += "{fg " + std::to_string(fg_) + "}";
  }
  void text_background(int colour) override {
    bg_ = colour & 7;
    marked_ += "{bg " + std::to_string(bg_) + "}";
  }
  void delay(unsigned milliseconds) override {
    marked_ += "{delay " + std::to_string(milliseconds) + "}";
  }
  void write(std::string_view text) override {
    plain_.append(text);
    marked_.append(text);
  }
  LineInput read_line(std::size_t max_len) override {
    LineInput line;
    if (text::at_data_end(input_)) {
      line.at_end = true;
      return line;
    }
    line.text = echo_line(max_len);
    return line;
  }
  char read_char() override {
    if (text::at_data_end(input_)) return static_cast<char>(text::kDataEnd);
    char c = static_cast<char>(input_.peek());  // a CR or LF for an empty line
    echo_line(0);
    return c;
  }

 private:
  // Reads the typed line, echoes it whole and takes its line end; returns its first `max_len`
  // characters.
  std::string echo_line(std::size_t max_len) {
    std::string kept =
        read_typed_line(input_, max_len, [this](std::string_view bytes) { write(bytes); });
    write("\n");
    return kept;
  }

  text::MemorySource input_;
  std::string plain_;
  std::string marked_;
  int fg_ = 7;
  int bg_ = 0;
};

}  // namespace gt::platform
