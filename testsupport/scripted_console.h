// A console without a terminal for tests: input lines come from a script, and everything
// written is kept as a transcript. Lines and characters are read by the rule of the real console
// whose input is not a terminal (platform/typed_line.h): each line read is echoed into the
// transcript followed by a line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console.h"
#include "platform/typed_line.h"
#include "text/source.h"

namespace gt::testsupport {

class ScriptedConsole : public platform::Console {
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
  platform::LineInput read_line(std::size_t max_len) override {
    return platform::read_console_line(input_, max_len,
                                       [this](std::size_t max) { return echo_line(max); });
  }
  char read_char() override {
    return platform::read_console_char(input_, [this](std::size_t max) { return echo_line(max); });
  }

 private:
  // Reads the typed line, echoes it whole and takes its line end; returns its first `max_len`
  // characters.
  std::string echo_line(std::size_t max_len) {
    return platform::take_echoed_line(
        input_, max_len, [this](std::string_view bytes) { write(bytes); }, [this] { write("\n"); });
  }

  text::MemorySource input_;
  std::string plain_;
  std::string marked_;
  int fg_ = 7;
  int bg_ = 0;
};

}  // namespace gt::testsupport
