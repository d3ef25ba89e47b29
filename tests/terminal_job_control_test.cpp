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
// the stop, the colour in force comes back on continuing, and the run goes on as before.
TEST(Terminal, CtrlZThenContinueKeepsTheColours) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  int status = -1;
  const std::string yellow_on_black = "\x1b[93;40m";
  const std::string shown = run_on_terminal(dir,
                                            {{" Nome file dati input = ", "sistema3.txt\r"},
                                             {"(S/N)   ", "\x1a"},
                                             {yellow_on_black, "n\r"},
                                             {"(S/N)   ", "n\r"},
                                             {" Premere INVIO per visualizzare i risultati.", "\r"},
                                             {" Premere INVIO per chiudere il programma.", "\r"}},
                                            status, true);
  EXPECT_EQ(status, 0);
  const std::size_t question = shown.find("incompleta del sistema? (S/N)   ");
  ASSERT_NE(question, std::string::npos);
  const std::size_t reset = shown.find("\x1b[0m", question);
  ASSERT_NE(reset, std::string::npos);
  const std::size_t restored = shown.find(yellow_on_black, reset);
  ASSERT_NE(restored, std::string::npos);
  // Between the stop and the continuation only the terminal's echo of Ctrl-Z.
  const std::string between = shown.substr(reset + 4, restored - reset - 4);
  EXPECT_TRUE(between.empty() || between == "^Z" || between == "^Z\r\n") << between;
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

// Regression: after Ctrl-Z and "bg" the run went on drawing its progress indicator, and the
// colours it restores on continuing, over the shell's screen. In the background it draws neither;
// back in the foreground, both come back.
TEST(Terminal, BackgroundJobDrawsNoProgressAndRestoresNoColours) {
  Workdir dir;
  const int n = 1000;
  dir.write("dati.txt", "TXT\n12 6\n" + std::to_string(n) + "\n" + diagonal_rows(n));
  const std::string indicator_end = "\x1b[K\r";
  TerminalOptions options;
  options.as_job = true;
  options.background_after_stop = true;
  options.env = {"GT_PROGRESS_DELAY_MS=0"};
  options.test_build = true;
  options.timeout_seconds = 300;
  const TerminalRun run =
      run_terminal(dir,
                   {{" Nome file dati input = ", "dati.txt\r"},
                    {indicator_end, "\x1a"},  // Ctrl-Z while the indicator shows
                    // The answer once the colours of the question are back.
                    {kToForeground, ""},
                    {"\x1b[93;40m", "n\r"},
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
  EXPECT_THAT(before, ::testing::EndsWith("\x1b[0m"));
  // In the background: the run's own text, on to the question that it waits at, and no
  // indicator, no erasing of one, and no colours restored on continuing.
  EXPECT_EQ(background.find("\x1b[K"), std::string::npos) << background;
  EXPECT_FALSE(std::regex_search(background, std::regex("^\x1b\\[[0-9]+;[0-9]+m(?!\x1b\\[2J)")))
      << background.substr(0, 40);
  EXPECT_NE(background.find(" Vuoi la stampa a video della matrice incompleta del sistema? "),
            std::string::npos);
  // Back in the foreground: the colours of the question, then the indicator of later work.
  EXPECT_EQ(after.rfind("\x1b[93;40m", 0), 0u) << after.substr(0, 40);
  EXPECT_NE(after.find(indicator_end), std::string::npos);
}

}  // namespace
}  // namespace gt::testing
