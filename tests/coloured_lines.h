// A terminal's output read as lines of coloured characters, for the terminal tests: each line a
// list of stretches in one pair of colours (SGR numbers), with the clearings of the screen
// marked, and the comparison of such lines against the lines a test expects.
#pragma once

#include <string>
#include <vector>

namespace gt::testing {

// Colours as the terminal's SGR numbers.
constexpr int kFgBlack = 30, kFgGrey = 37, kFgBlue = 94, kFgGreen = 92, kFgCyan = 96,
              kFgMagenta = 95, kFgYellow = 93, kFgRed = 91;
constexpr int kBgBlack = 40, kBgGrey = 47;
constexpr int kDefault = -1;  // no colour set, or reset by SGR 0

// A stretch of one line in one pair of colours. A text starting with "re:" is a pattern.
struct Run {
  int fg;
  int bg;
  std::string text;
};

// One line of the transcript; `clear` marks the point where the screen was cleared.
struct Line {
  bool clear = false;
  std::vector<Run> runs;
};

inline Line line(std::vector<Run> runs) { return Line{false, std::move(runs)}; }
inline Line empty() { return Line{}; }
inline Line cleared() { return Line{true, {}}; }
inline Run grey(const std::string& text) { return {kFgGrey, kBgBlack, text}; }
inline Run yellow(const std::string& text) { return {kFgYellow, kBgBlack, text}; }
inline Run blue(const std::string& text) { return {kFgBlue, kBgBlack, text}; }
inline Run green(const std::string& text) { return {kFgGreen, kBgBlack, text}; }
inline Run cyan(const std::string& text) { return {kFgCyan, kBgBlack, text}; }
inline Run magenta(const std::string& text) { return {kFgMagenta, kBgBlack, text}; }
inline Run banner(const std::string& text) { return {kFgBlack, kBgGrey, text}; }

// One line as text, its stretches with their colours.
std::string describe(const Line& l);

// Reads a terminal's output as lines of coloured characters. Colours come from SGR sequences,
// "\x1b[2J\x1b[H" clears the screen; any other control sequence is a failure.
std::vector<Line> parse_screen(const std::string& raw);

// Expects `got` to be `expected`, line by line; a stretch's text starting with "re:" is a pattern.
void expect_screen(const std::vector<Line>& got, const std::vector<Line>& expected);

}  // namespace gt::testing
