// The built program on a pseudo-terminal at the name prompt, edited with readline: completion
// of the whole line as one name, the editing keys, Ctrl-D, pasted lines, and the user's inputrc
// read before the program's own settings.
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

// After a unique prefix and Tab, the run's screens are those of the name typed in full.
TEST(Terminal, TabCompletesAUniquePrefixAsTheNameTypedInFull) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  dir.add_example("sistema1.txt");
  const std::vector<Step> rest = {{"(S/N)   ", "S\r"},
                                  {"(S/N)   ", "S\r"},
                                  {" Premere INVIO per visualizzare i risultati.", "\r"},
                                  {" Premere INVIO per chiudere il programma.", "\r"}};
  std::vector<Step> completed = {{kNamePrompt, "sistema3\t"}, {".txt", "\r"}};
  std::vector<Step> typed = {{kNamePrompt, "sistema3.txt\r"}};
  completed.insert(completed.end(), rest.begin(), rest.end());
  typed.insert(typed.end(), rest.begin(), rest.end());
  const TerminalRun with_tab = run_terminal(dir, completed);
  const TerminalRun in_full = run_terminal(dir, typed);
  EXPECT_EQ(with_tab.status, 0);
  EXPECT_EQ(in_full.status, 0);
  EXPECT_EQ(last_name_row(first_screen(with_tab.shown)), " Nome file dati input = sistema3.txt");
  const std::vector<Screen> a = steady_screens(with_tab.shown);
  const std::vector<Screen> b = steady_screens(in_full.shown);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    EXPECT_EQ(a[i], b[i]);
  }
}

// Editing at the name prompt: completion takes the whole line as one name, as the program opens
// it, and the line can be edited and recalled. Each case ends with Ctrl-C at the next prompt.
TEST(Terminal, NameLineEditing) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each holds the sample system, in folders as named
    std::vector<Step> name_steps;    // from the first prompt on
    const char* name_row;            // the last prompt row, with what the line held
    bool loads;                      // the file opened, or "non esiste" followed
    const char* home = nullptr;      // a file put in a folder that HOME names
    std::vector<std::string> env = {};
  };
  const std::string fifty = std::string(46, 'n') + ".txt";
  const std::string fifty_row = std::string(kNamePrompt) + fifty + "0123456789";
  const std::vector<Case> cases = {
      {"a prefix of a name holding blanks completes to it",
       {"dati.txt", "dati di prova.txt"},
       {{kNamePrompt, "dati d\t"}, {"prova.txt", "\r"}},
       " Nome file dati input = dati di prova.txt",
       true},
      {"a folder takes a slash and no blank, and its files complete",
       {"cartella/sistema3.txt"},
       {{kNamePrompt, "car\t"}, {"tella/", "\t"}, {"sistema3.txt", "\r"}},
       " Nome file dati input = cartella/sistema3.txt",
       true},
      {"a leading ~ names the working folder's file, as the program opens it",
       {"~dati/sistema3.txt"},
       {{kNamePrompt, "~d\t"}, {"ati/", "\t"}, {"sistema3.txt", "\r"}},
       " Nome file dati input = ~dati/sistema3.txt",
       true},
      {"~ offers nothing from the home folder",
       {"sistema3.txt"},
       {{kNamePrompt, "~/sis\t"}, {"\x07", "\r"}},
       " Nome file dati input = ~/sis",
       false,
       "sistema3.txt"},
      {"the arrow keys move within the line",
       {"sistema3.txt"},
       {{kNamePrompt, "sistema3txt\x1b[D\x1b[D\x1b[D.\r"}},
       " Nome file dati input = sistema3.txt",
       true},
      {"the up arrow recalls a name typed before",
       {"sistema3.txt"},
       {{kNamePrompt, "sistema3.tx\r"},
        {"riprovare.", ""},
        {kNamePrompt, "\x1b[A"},
        {"sistema3.tx", "t\r"}},
       " Nome file dati input = sistema3.txt",
       true},
      {"a name beyond ASCII, in the C locale, completes and loads",
       {"citt\xc3\xa0.txt"},
       {{kNamePrompt, "cit\t"}, {".txt", "\r"}},
       " Nome file dati input = citt?.txt",  // the screen shows a '?' for a letter beyond ASCII
       true,
       nullptr,
       {"LC_ALL=C"}},
      {"Ctrl-Z where no shell could continue the program stops nothing: the line is redrawn",
       {"sistema3.txt"},
       {{kNamePrompt, "sist"},
        {"sist", "\x1a"},
        {"^Z", ""},
        {kNamePrompt, ""},
        {"sist", "ema3.txt\r"}},
       " Nome file dati input = sistema3.txt",
       true},
      {"a line longer than 50 characters is cut to its first 50",
       {fifty},
       {{kNamePrompt, fifty + "0123456789\r"}},
       fifty_row.c_str(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir dir;
    for (const std::string& file : c.files) {
      dir.write(file, "VGA\n12 6\n3\n4 -2 4 12\n3 -6 8 15\n7 3 -8 -11\n");
    }
    Workdir home;
    TerminalOptions options;
    options.env = c.env;
    if (c.home != nullptr) {
      home.write(c.home, "VGA\n12 6\n1\n2 4\n");
      options.env.push_back("HOME=" + home.path());
    }
    std::vector<Step> steps = c.name_steps;
    if (c.loads) {
      steps.push_back({"(S/N)   ", "\x03"});
    } else {
      steps.push_back({"riprovare.", ""});
      steps.push_back({kNamePrompt, "\x03"});
    }
    const TerminalRun run = run_terminal(dir, steps, options);
    EXPECT_EQ(run.status, 130);
    const std::vector<std::string> rows = first_screen(run.shown);
    std::vector<std::string> prompt_rows;
    for (const std::string& row : rows) {
      if (row.rfind(kNamePrompt, 0) == 0) prompt_rows.push_back(row);
    }
    // The prompt that took the name is the last one, or the one before the ending Ctrl-C's.
    ASSERT_GE(prompt_rows.size(), c.loads ? 1u : 2u) << run.shown;
    EXPECT_EQ(prompt_rows[prompt_rows.size() - (c.loads ? 1 : 2)], c.name_row) << run.shown;
    EXPECT_EQ(holds_row(rows, kLoaded), c.loads);
    if (!c.loads) {
      EXPECT_TRUE(holds_row(rows, kMissing));
    }
  }
}

// Ctrl-D on an empty name line ends the input, as it always has: the report, status 217, and
// the terminal's modes as before.
TEST(Terminal, CtrlDOnAnEmptyNameLineEndsWithTheReport) {
  Workdir dir;
  const TerminalRun run = run_terminal(dir, {{kNamePrompt, "\x04"}});
  EXPECT_EQ(run.status, 217);
  EXPECT_TRUE(same_modes(run.modes_after, run.modes_before));
  const std::size_t prompt = run.shown.rfind(kNamePrompt);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_TRUE(std::regex_match(
      run.shown.substr(prompt + std::strlen(kNamePrompt)),
      std::regex("\x1b\\[93m\x1b\\[0m\r\nAn unhandled exception occurred at \\$[0-9A-F]{8}:\r\n"
                 "EInOutError: Read past end of file\r\n(  \\$[0-9A-F]{8}\r\n)+\r\n")))
      << run.shown;
}

// A pasted block reaches the terminal with CR line ends; the lines after the name arrive while
// readline holds the terminal, unechoed. They answer one prompt each without further input,
// and the screens are those of the same answers typed one by one.
TEST(Terminal, PastedLinesAnswerOnePromptEach) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  const std::vector<Step> closing = {{" Premere INVIO per visualizzare i risultati.", "\r"},
                                     {" Premere INVIO per chiudere il programma.", "\r"}};
  std::vector<Step> pasted = {{kNamePrompt, "sistema3.txt\rS\rS\r"}};
  std::vector<Step> typed = {
      {kNamePrompt, "sistema3.txt\r"}, {"(S/N)   ", "S\r"}, {"(S/N)   ", "S\r"}};
  pasted.insert(pasted.end(), closing.begin(), closing.end());
  typed.insert(typed.end(), closing.begin(), closing.end());
  const TerminalRun paste = run_terminal(dir, pasted);
  const TerminalRun one_by_one = run_terminal(dir, typed);
  EXPECT_EQ(paste.status, 0);
  EXPECT_EQ(one_by_one.status, 0);
  EXPECT_EQ(paste.shown.find(kBracketedPasteOn), std::string::npos);
  // Each answer stands after its question, in yellow.
  EXPECT_NE(paste.shown.find("incompleta del sistema? (S/N)   \x1b[93mS\r\n"), std::string::npos);
  EXPECT_NE(paste.shown.find("globale/completa del sistema? (S/N)   \x1b[93mS\r\n"),
            std::string::npos);
  const std::vector<Screen> a = steady_screens(paste.shown);
  const std::vector<Screen> b = steady_screens(one_by_one.shown);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i));
    EXPECT_EQ(a[i], b[i]);
  }
}

// Readline reads the user's inputrc, so that the user's key bindings work; the program's own
// settings come after it: here a binding types a folder's name, the folder still takes its
// slash and bracketed paste stays off.
TEST(Terminal, UserInputrcIsReadAndTheProgramSettingsComeAfter) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  dir.write("cartella/sistema3.txt", dir.read("sistema3.txt"));
  Workdir settings;
  settings.write("inputrc",
                 "set enable-bracketed-paste on\n"
                 "set mark-directories off\n"
                 "\"\\C-t\": \"cartella\"\n");
  TerminalOptions options;
  options.env = {"INPUTRC=" + settings.file("inputrc")};
  const TerminalRun run = run_terminal(dir,
                                       {{kNamePrompt, "\x14"},
                                        {"cartella", "\t"},
                                        {"/", "\t"},
                                        {"3.txt", "\r"},
                                        {"(S/N)   ", "\x03"}},
                                       options);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.shown.find(kBracketedPasteOn), std::string::npos);
  const std::vector<std::string> rows = first_screen(run.shown);
  EXPECT_EQ(last_name_row(rows), " Nome file dati input = cartella/sistema3.txt");
  EXPECT_TRUE(holds_row(rows, kLoaded));
}

}  // namespace
}  // namespace gt::testing
