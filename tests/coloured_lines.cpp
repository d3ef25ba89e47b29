// Reading a terminal's output as coloured lines, and comparing them.
#include "tests/coloured_lines.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace gt::testing {

// Replays raw terminal bytes into lines of coloured runs and checks them against the lines a test
// expects. parse_screen produces the lines, expect_screen compares them pairwise, and describe
// renders both sides of a pair for the failure message.
std::string describe(const Line& l) {
  if (l.clear) return "<clear>";
  std::string s;
  for (const Run& r : l.runs) {
    // Appended piece by piece: g++ 12 at -O3 takes "{" + std::to_string(...) for an overlapping
    // copy and warns (-Wrestrict) where there is none.
    s += '{';
    s += std::to_string(r.fg);
    s += '/';
    s += std::to_string(r.bg);
    s += "}[";
    s += r.text;
    s += ']';
  }
  return s;
}

std::vector<Line> parse_screen(const std::string& raw) {
  struct Cell {
    char ch;
    int fg;
    int bg;
  };
  std::vector<Line> lines;
  std::vector<Cell> current;
  std::size_t col = 0;
  // The colours outlive end_line, so a colour set on one line still applies to the next until
  // another code changes it.
  int fg = kDefault, bg = kDefault;
  auto end_line = [&] {
    Line l;
    for (const Cell& c : current) {
      // A new run starts only where a colour changes: two grey cells and a yellow one give two
      // runs. A line without cells gets no runs and so equals empty().
      if (l.runs.empty() || l.runs.back().fg != c.fg || l.runs.back().bg != c.bg) {
        l.runs.push_back({c.fg, c.bg, ""});
      }
      l.runs.back().text += c.ch;
    }
    lines.push_back(l);
    current.clear();
    col = 0;
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char ch = raw[i];
    if (ch == '\x1b') {
      std::size_t end = raw.find_first_of("mJH", i + 2);
      if (raw.compare(i, 2, "\x1b[") != 0 || end == std::string::npos) {
        ADD_FAILURE() << "unexpected escape at byte " << i;
        // Gives up with the lines finished so far; the line in progress is dropped.
        return lines;
      }
      const std::string params = raw.substr(i + 2, end - i - 2);
      if (raw[end] == 'm') {
        std::size_t start = 0;
        for (;;) {
          std::size_t semi = params.find(';', start);
          // On the last code semi is npos, and substr clamps the huge length to the rest. Empty
          // parameters convert to 0, so "\x1b[m" resets like "\x1b[0m".
          int code = std::atoi(params.substr(start, semi - start).c_str());
          if (code == 0) {
            fg = bg = kDefault;
          } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            fg = code;
          } else if (code >= 40 && code <= 47) {
            bg = code;
          } else {
            ADD_FAILURE() << "unexpected SGR " << code;
          }
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      } else if (raw[end] == 'J') {
        EXPECT_EQ(params, "2");
        EXPECT_TRUE(current.empty()) << "screen cleared in the middle of a line";
        EXPECT_EQ(raw.compare(end + 1, 3, "\x1b[H"), 0) << "clear without the cursor home";
        lines.push_back(cleared());
      } else {
        EXPECT_EQ(params, "");  // cursor home, checked with the clear
      }
      // Stops on the sequence's final letter; the loop's increment then steps past it.
      i = end;
    } else if (ch == '\r') {
      // Only the column moves, so later characters overwrite cells: "abc\rX" reads as "Xbc".
      col = 0;
    } else if (ch == '\n') {
      end_line();
    } else {
      if (col < current.size()) {
        current[col] = {ch, fg, bg};
      } else {
        current.push_back({ch, fg, bg});
      }
      ++col;
    }
  }
  // Keeps a last line that has no line end; output ending in '\n' adds no extra line.
  if (!current.empty()) end_line();
  return lines;
}

void expect_screen(const std::vector<Line>& got, const std::vector<Line>& expected) {
  for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    const Line& g = got[i];
    const Line& e = expected[i];
    // Equal run counts keep the index below valid for both lines.
    bool same = g.clear == e.clear && g.runs.size() == e.runs.size();
    for (std::size_t r = 0; same && r < g.runs.size(); ++r) {
      const Run& gr = g.runs[r];
      const Run& er = e.runs[r];
      // The pattern must match the whole text, and colours must be equal even then: "re:[0-9]+"
      // accepts "42" but not "42 s".
      same =
          gr.fg == er.fg && gr.bg == er.bg &&
          (er.text.rfind("re:", 0) == 0 ? std::regex_match(gr.text, std::regex(er.text.substr(3)))
                                        : gr.text == er.text);
    }
    EXPECT_TRUE(same) << "line " << i + 1 << "\n  got:      " << describe(g)
                      << "\n  expected: " << describe(e);
  }
  // The loop stops at the shorter list, so missing or extra lines are reported here.
  EXPECT_EQ(got.size(), expected.size());
}

}  // namespace gt::testing
