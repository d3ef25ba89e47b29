// The built program on a pseudo-terminal under Ctrl-C, Ctrl-Z and a shell's "bg" and "fg": the
// terminal's modes and colours given back, the colours and the edited line coming back on
// continuing, and nothing drawn over the shell's screen from the background.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/coloured_lines.h"
#include "tests/program_runner.h"
#include "tests/terminal_run.h"
#include "tests/terminal_screen.h"

namespace gt::testing {
namespace {

// Ctrl-C typed on the terminal ends the run through the exit hooks, which give the terminal its
// attributes back. Regression: the shell's prompt then landed on the program's prompt line.
TEST(Terminal, CtrlCAtAPromptRestoresTheTerminalOnALineOfItsOwn) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  int status = -1;
  const std::string shown = run_on_terminal(
      dir, {{" Nome file dati input = ", "sistema3.txt\r"}, {"(S/N)   ", "\x03"}}, status);
  EXPECT_EQ(status, 130);
  const std::string question =
      " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
  const std::size_t at = shown.find(question);
  ASSERT_NE(at, std::string::npos);
  // The terminal's echo of Ctrl-C, then the default attributes and a line end, and nothing else.
  EXPECT_EQ(shown.substr(at + question.size()), "\x1b[93m^C\x1b[0m\r\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"sistema3.txt"});
}

// Regression: Ctrl-Z left the shell in the program's colours. The attributes are reset before
// the stop; on continuing the prompt is drawn again and the colour in force comes back, and the
// run goes on as before.
TEST(Terminal, CtrlZThenContinueKeepsTheColours) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  int status = -1;
  const std::string yellow_on_black = "\x1b[93;40m";
  const std::string shown = run_on_terminal(dir,
                                            {{" Nome file dati input = ", "sistema3.txt\r"},
                                             {"(S/N)   ", "\x1a"},
                                             {"(S/N)   ", "n\r"},
                                             {"(S/N)   ", "n\r"},
                                             {" Premere INVIO per visualizzare i risultati.", "\r"},
                                             {" Premere INVIO per chiudere il programma.", "\r"}},
                                            status, true);
  EXPECT_EQ(status, 0);
  const std::size_t question = shown.find("incompleta del sistema? (S/N)   ");
  ASSERT_NE(question, std::string::npos);
  const std::size_t reset = shown.find("\x1b[0m", question);
  ASSERT_NE(reset, std::string::npos);
  const std::size_t again = shown.find("incompleta del sistema? (S/N)   ", reset);
  ASSERT_NE(again, std::string::npos);
  // Between the stop and the continuation only the terminal's echo of Ctrl-Z; then, from the
  // start of a blank line, the prompt in its colours.
  const std::string between = shown.substr(reset + 4, again - reset - 4);
  EXPECT_TRUE(std::regex_match(
      between,
      std::regex("(\\^Z(\r\n)?)?\r(\x1b\\[[0-9;]+m)*\x1b\\[K(\x1b\\[[0-9;]+m)* Vuoi la stampa a "
                 "video della matrice ")))
      << between;
  // After it, the colour in force, and nothing else before the answer.
  const std::size_t prompt_end = again + std::string("incompleta del sistema? (S/N)   ").size();
  const std::size_t restored = shown.find(yellow_on_black, prompt_end);
  ASSERT_NE(restored, std::string::npos);
  EXPECT_TRUE(std::regex_match(shown.substr(prompt_end, restored - prompt_end),
                               std::regex("(\x1b\\[[0-9;]+m)*")));
  EXPECT_NE(shown.find(" Incognita 3 = \x1b[92m    3.000000"), std::string::npos);
}

// Ctrl-C while readline holds the terminal: the modes of before the run, the echo of Ctrl-C,
// the default attributes and a line of its own for the shell, and status 130.
TEST(Terminal, CtrlCAtTheNamePromptGivesTheTerminalBack) {
  Workdir dir;
  const TerminalRun run = run_terminal(dir, {{kNamePrompt, "sist"}, {"sist", "\x03"}});
  EXPECT_EQ(run.status, 130);
  EXPECT_TRUE(run.finished);
  EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
  EXPECT_THAT(run.shown,
              ::testing::EndsWith(std::string(kNamePrompt) + "\x1b[93msist^C\x1b[0m\r\n"));
  EXPECT_EQ(run.shown.find(kBracketedPasteOn), std::string::npos);
}

// Ctrl-Z while readline holds the terminal: the shell gets the modes of before the run while
// the program is stopped; after "fg" the prompt and the typed text are drawn again, readline
// has the terminal again (the rest of the name is echoed once), and the name can be finished.
TEST(Terminal, CtrlZAtTheNamePromptThenContinueRedrawsTheLine) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  TerminalOptions options;
  options.as_job = true;
  options.report_stop = true;
  const TerminalRun run = run_terminal(dir,
                                       {{kNamePrompt, "sist"},
                                        {"sist", "\x1a"},
                                        {kStoppedModesBack, ""},
                                        {kNamePrompt, ""},
                                        {"sist", "ema3.txt\r"},
                                        {"(S/N)   ", "\x03"}},
                                       options);
  EXPECT_EQ(run.status, 130);
  EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
  EXPECT_EQ(run.shown.find(kStoppedModesKept), std::string::npos);
  const std::vector<std::string> rows = first_screen(run.shown);
  const auto stop = std::find(rows.begin(), rows.end(), kStoppedModesBack);
  ASSERT_NE(stop, rows.end()) << run.shown;
  ASSERT_NE(stop, rows.begin());
  ASSERT_LT(stop + 3, rows.end());
  EXPECT_EQ(*(stop - 1), " Nome file dati input = sist^Z");
  EXPECT_EQ(*(stop + 1), " Nome file dati input = sistema3.txt");
  EXPECT_EQ(*(stop + 2), "");
  EXPECT_EQ(*(stop + 3), kLoaded);
}

// The screen that holds `row`, as text rows, and where the row stands on it; empty when none.
std::pair<std::vector<std::string>, std::size_t> rows_around(const std::string& shown,
                                                             const std::string& row) {
  for (const Screen& screen : screens_of(shown, kRows, kColumns)) {
    for (std::size_t i = 0; i < screen.size(); ++i) {
      if (row_text(screen[i]) == row) {
        std::vector<std::string> rows;
        for (const std::string& r : screen) rows.push_back(r);
        return {rows, i};
      }
    }
  }
  return {};
}

// Regression: after Ctrl-Z and "fg" at a yes/no or an Enter prompt the prompt was not drawn
// again (at the name prompt it was). On continuing, the prompt's line comes back below the
// shell's lines in its colours, with the cursor where the answer goes.
TEST(Terminal, CtrlZThenFgAtAPromptDrawsThePromptAgain) {
  const std::string first_question =
      " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
  const std::string results = " Premere INVIO per visualizzare i risultati.";
  const std::string closing = " Premere INVIO per chiudere il programma.";
  struct Case {
    std::string prompt;  // the prompt at which Ctrl-Z is typed
    std::string answer;  // typed at the prompt drawn again
    bool own_line;       // the prompt ends its line: the answer goes on the line below
  };
  const Case cases[] = {
      {first_question, "n\r", false},
      {results, "\r", true},  // a whole line read
      {closing, "\r", true},  // one character read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    Workdir dir;
    dir.add_example("sistema3.txt");
    const std::vector<Step> dialogue = {{kNamePrompt, "sistema3.txt\r"},
                                        {first_question, "n\r"},
                                        {"(S/N)   ", "n\r"},
                                        {results, "\r"},
                                        {closing, "\r"}};
    std::vector<Step> steps;
    for (const Step& step : dialogue) {
      if (step.wait_for != c.prompt) {
        steps.push_back(step);
        continue;
      }
      steps.push_back({step.wait_for, "\x1a"});
      steps.push_back({kStoppedModesBack, ""});
      steps.push_back({c.prompt, c.answer});
    }
    TerminalOptions options;
    options.as_job = true;
    options.report_stop = true;
    options.timeout_seconds = 30;
    const TerminalRun run = run_terminal(dir, steps, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
    const auto [rows, note] = rows_around(run.shown, kStoppedModesBack);
    ASSERT_FALSE(rows.empty()) << run.shown;
    ASSERT_GE(note, 2u);
    ASSERT_LT(note + 1, rows.size());
    // The prompt as first drawn, with the terminal's echo of Ctrl-Z after it or below it.
    const std::string& stopped = rows[c.own_line ? note - 2 : note - 1];
    EXPECT_EQ(row_text(rows[c.own_line ? note - 1 : note - 1]),
              c.own_line ? "^Z" : c.prompt.substr(0, c.prompt.size() - 3) + "   ^Z");
    const std::string& again = rows[note + 1];
    if (c.own_line) {
      EXPECT_EQ(again, stopped);
    } else {
      // The same cells, the echo of the answer in the place of the echo of Ctrl-Z.
      const std::size_t echo = stopped.rfind("^Z");
      ASSERT_NE(echo, std::string::npos);
      const auto cells = [](std::string row) { return row.erase(row.find_last_not_of(' ') + 1); };
      EXPECT_EQ(cells(again), cells(stopped.substr(0, echo) + "n" + stopped.substr(echo + 2)));
    }
  }
}

// A job started in the background writes nothing to the screen: it stops with SIGTTOU before
// its first screen and, brought to the foreground, draws every screen as a run in the
// foreground does. With SIGTTOU ignored or blocked, as the terminal then lets any job write,
// it runs to its end in the background and writes as it always has.
TEST(Terminal, BackgroundJobStopsBeforeItsFirstScreenUnlessSigttouIsIgnored) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  TerminalOptions options;
  options.as_job = true;
  options.name_stops = true;
  options.piped_input = "sistema3.txt\nn\nn\n\n\n";
  options.timeout_seconds = 30;
  const TerminalRun foreground = run_terminal(dir, {}, options);
  ASSERT_EQ(foreground.status, 0) << foreground.shown;
  ASSERT_TRUE(foreground.finished);
  ASSERT_EQ(foreground.shown.find("<shell:"), std::string::npos) << foreground.shown;
  const std::vector<Screen> expected = steady_screens(foreground.shown);
  ASSERT_GE(expected.size(), 3u);

  struct Case {
    Sigttou sigttou;
    bool stops;
  };
  const Case cases[] = {
      {Sigttou::kDefault, true},
      {Sigttou::kIgnored, false},
      {Sigttou::kBlocked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sigttou));
    options.start_in_background = true;
    options.sigttou = c.sigttou;
    const TerminalRun run = run_terminal(dir, {}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished);
    std::string screens = run.shown;
    if (c.stops) {
      const std::string stopped = stop_note(SIGTTOU) + kToForeground;
      // Nothing of the run before the stop, one stop only.
      ASSERT_EQ(run.shown.rfind(stopped, 0), 0u) << run.shown.substr(0, 80);
      screens = run.shown.substr(stopped.size());
      EXPECT_EQ(screens.find("<shell:"), std::string::npos);
    } else {
      EXPECT_EQ(run.shown.find("<shell:"), std::string::npos);
    }
    EXPECT_EQ(steady_screens(screens), expected);
  }
}

// Regression: after Ctrl-Z and "bg" the run went on drawing its progress indicator, the colours
// it restores on continuing and then its next screen over the shell's screen. In the background
// it works on and draws nothing; before its next text it stops with SIGTTOU, and back in the
// foreground it draws that text, the colours and the indicator of later work.
TEST(Terminal, BackgroundJobDrawsNoProgressAndRestoresNoColours) {
  Workdir dir;
  const int n = 1000;
  dir.write("dati.txt", "TXT\n12 6\n" + std::to_string(n) + "\n" + diagonal_rows(n));
  const std::string indicator_end = "\x1b[K\r";
  TerminalOptions options;
  options.as_job = true;
  options.background_after_stop = true;
  options.name_stops = true;
  options.env = {"GT_PROGRESS_DELAY_MS=0"};
  options.test_build = true;
  options.timeout_seconds = 300;
  const TerminalRun run =
      run_terminal(dir,
                   {{" Nome file dati input = ", "dati.txt\r"},
                    {indicator_end, "\x1a"},  // Ctrl-Z while the indicator shows
                    {kToForeground, ""},
                    {"(S/N)   ", "n\r"},
                    {"(S/N)   ", "n\r"},
                    {" Premere INVIO per visualizzare i risultati.", "\r"},
                    {" Premere INVIO per chiudere il programma.", "\r"}},
                   options);
  const std::string& shown = run.shown;
  EXPECT_EQ(run.status, 0);
  const std::size_t to_bg = shown.find(kToBackground);
  const std::size_t to_fg = shown.find(kToForeground);
  ASSERT_NE(to_bg, std::string::npos);
  ASSERT_NE(to_fg, std::string::npos);
  ASSERT_LT(to_bg, to_fg);
  const std::string before = shown.substr(0, to_bg);
  const std::string background =
      shown.substr(to_bg + kToBackground.size(), to_fg - to_bg - kToBackground.size());
  const std::string after = shown.substr(to_fg + kToForeground.size());

  // In the foreground: the indicator, erased after it was last drawn (at the stop, or by the
  // end of its work when that came first), and the default attributes as the stop leaves them.
  const std::size_t last_drawn = before.rfind(indicator_end);
  ASSERT_NE(last_drawn, std::string::npos);
  EXPECT_NE(before.find("\x1b[0m\r\x1b[K", last_drawn), std::string::npos);
  EXPECT_THAT(before, ::testing::EndsWith("\x1b[0m" + stop_note(SIGTSTP)));
  // Stopped by Ctrl-Z, then, in the background, by its own next text: nothing of the run
  // between the two, neither an indicator, nor an erasing of one, nor colours, nor text.
  EXPECT_EQ(background, stop_note(SIGTTOU));
  // Back in the foreground: the colours it had shown, then its text on to the question, and
  // the indicator of later work.
  EXPECT_TRUE(std::regex_search(after, std::regex("^\x1b\\[[0-9]+;[0-9]+m")))
      << after.substr(0, 40);
  EXPECT_NE(after.find(" Vuoi la stampa a video della matrice incompleta del sistema? "),
            std::string::npos);
  EXPECT_NE(after.find(indicator_end), std::string::npos);
}

}  // namespace
}  // namespace gt::testing
