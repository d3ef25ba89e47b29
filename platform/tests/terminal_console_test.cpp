// The terminal console: pipes and terminals, line ends, colours and the reset at exit.
#include "platform/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "platform/error_report.h"
#include "platform/retry.h"
#include "platform/signals.h"
#include "platform/terminal_state.h"
#include "platform/test_seams.h"
#include "platform/tests/child_process.h"
#include "testsupport/scripted_console.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

using child::run_child;

std::string shown(const LineInput& line) { return line.at_end ? "[end]" : "[" + line.text + "]"; }

TEST(TerminalConsole, PipesGetTheEchoAndNoEscapes) {
  auto r = run_child("abc\r\nxyz", [] {
    auto con = make_terminal_console();
    con->clear_screen();
    con->text_color(kYellow);
    con->text_background(1);
    con->write("A");
    std::string got = shown(con->read_line(2));  // kept "ab", echoed whole
    con->write(got);
    char c = con->read_char();  // "xyz" without a line end
    con->write(std::string("[") + c + "]");
    con->write(shown(con->read_line(5)));
    con->write(std::string("[") + std::to_string(con->read_char()) + "]");
    con->write_line(" after the last read");
    std::exit(0);  // the pending output goes out at exit
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Aabc\n[ab]xyz\n[x][end][26] after the last read\n");
  EXPECT_EQ(r.err, "");
}

TEST(TerminalConsole, LineEndsAndTheDataEndByte) {
  auto r = run_child(
      "x\ry\n\n  z \r\nab\x1a"
      "cd\n",
      [] {
        auto con = make_terminal_console();
        for (int i = 0; i < 6; ++i) con->write(shown(con->read_line(50)));
      });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x\n[x]y\n[y]\n[]  z \n[  z ]ab\n[ab][end]");
}

// The test double reads by the same rule as the console on a pipe: the same script gives the
// same lines, characters and echo.
TEST(TerminalConsole, TheScriptedConsoleReadsAsTheConsoleOnAPipe) {
  // A line of 2, a character, a line of 50, a character, twice over.
  const auto dialogue = [](Console& con) {
    for (int round = 0; round < 2; ++round) {
      con.write(shown(con.read_line(2)));
      con.write("<" + std::to_string(con.read_char()) + ">");
      con.write(shown(con.read_line(50)));
      con.write("<" + std::to_string(con.read_char()) + ">");
    }
  };
  const std::string inputs[] = {
      "abc\nS\nlong line\nn\n",
      "x\r\n\r\ny\rN\n\x1a"
      "after",
      "\n\n\n",
      "",
      std::string("a\0\x1b[31m\nq", 9),
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(::testing::PrintToString(input));
    testsupport::ScriptedConsole scripted(input);
    dialogue(scripted);
    auto r = run_child(input, [&] {
      auto con = make_terminal_console();
      dialogue(*con);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, scripted.plain());
  }
}

TEST(TerminalConsole, EmptyLineForReadChar) {
  auto r = run_child("\r\nN\n", [] {
    auto con = make_terminal_console();
    char a = con->read_char();
    char b = con->read_char();
    con->write(std::to_string(a) + "," + std::to_string(b));
  });
  EXPECT_EQ(r.out,
            "\n"
            "N\n"
            "13,78");
}

TEST(TerminalConsole, FailedWriteThrowsAndFailRunFlushesFirst) {
  auto broken = run_child("", [] {
    install_signal_handlers();
    int p[2];
    if (pipe(p) != 0) _exit(2);
    close(p[0]);
    dup2(p[1], 1);
    auto con = make_terminal_console();
    con->write("lost");
    try {
      con->delay(0);
    } catch (const text::RunError& e) {
      ssize_t n = ::write(2, e.what(), std::char_traits<char>::length(e.what()));
      (void)n;
      _exit(0);
    }
    _exit(1);
  });
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.err, "EInOutError: Unknown Run-Time error : 032");

  auto failed = run_child("", [] {
    auto con = make_terminal_console();
    con->write("pending");
    fail_run(text::range_error());
  });
  EXPECT_EQ(failed.status, 217);
  EXPECT_EQ(failed.out, "pending");
  EXPECT_NE(failed.err.find("\nERangeError: Range check error\n"), std::string::npos);
}

// Reads what the child writes on the terminal until `until` has appeared, or else until the
// child's side is gone.
void drain(int master, std::string& all, char until = '\0') {
  for (;;) {
    if (until != '\0' && all.find(until) != std::string::npos) return;
    char buf[1024];
    const ssize_t n = retry_on_eintr([&] { return read(master, buf, sizeof buf); });
    if (n <= 0) return;  // EIO once the child's side is closed
    all.append(buf, static_cast<std::size_t>(n));
  }
}

TEST(TerminalConsole, ColoursOnATerminalAndTheResetAtExit) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    testsupport::default_signal_actions();
    alarm(20);
    termios t;
    tcgetattr(0, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);   // the terminal's own echo aside
    tcsetattr(0, TCSANOW, &t);
    auto con = make_terminal_console();
    con->text_color(kYellow);
    con->write("Y");
    con->text_background(15);  // low three bits: light grey
    con->text_color(kBlack);
    con->clear_screen();
    con->text_color(kLightBlue);
    con->text_color(4);
    con->text_color(6);
    con->write("<");
    LineInput line = con->read_line(50);  // a terminal echoes by itself: no echo here
    con->write(line.text + ">");
    std::exit(0);
  }
  std::string out;
  drain(master, out, '<');  // the child waits for input now, with the echo switched off
  const char typed[] = "typed\n";
  ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  drain(master, out);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(out,
            "\x1b[93mY\x1b[47m\x1b[30m\x1b[30;47m\x1b[2J\x1b[H\x1b[94m\x1b[31m\x1b[33m<typed>"
            "\x1b[0m");
}

// Regression: the indicator was drawn only when the stage reported, so a step that reports
// nothing for seconds (a panel of a large factorisation) kept it from showing and its seconds
// from counting. Its clock draws it however seldom the stage reports: here a step that reports
// nothing at all until the indicator stands on the screen. It is erased at the end, in the
// colours in force, which it leaves as they were.
TEST(TerminalConsole, TheIndicatorShowsThroughAStepThatReportsNothing) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    testsupport::default_signal_actions();
    alarm(20);  // the step below waits for the indicator at most this long
    termios t;
    tcgetattr(0, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written
    tcsetattr(0, TCSANOW, &t);
    test_seams().progress.delay = std::chrono::milliseconds(0);
    test_seams().progress.redraw = std::chrono::milliseconds(1);
    auto con = make_terminal_console();
    con->text_color(kLightGreen);
    con->write_line("work");
    {
      std::unique_ptr<Progress> progress = con->begin_progress();
      while (!indicator_shown()) {
      }
    }
    con->write("done");
    con->flush();
    _exit(0);
  }
  std::string out;
  drain(master, out);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The indicator in the default attributes, the colours back after it, and its erasing.
  EXPECT_TRUE(std::regex_search(out, std::regex("^\x1b\\[92mwork\n(\x1b\\[0m\r   0%  0 s\x1b\\[K\r"
                                                "\x1b\\[92;40m)+\r\x1b\\[92;40m\x1b\\[Kdone$")))
      << out;
}

// A terminal whose reader has stalled, on a non-blocking descriptor: the console waits for room
// while it has output to give, yet Ctrl-C still ends the run, its tidying waiting only briefly.
TEST(TerminalConsole, CtrlCEndsARunWaitingOnAStalledNonBlockingTerminal) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    testsupport::default_signal_actions();
    close(ready[0]);
    install_signal_handlers();
    auto con = make_terminal_console();
    con->text_color(kYellow);
    con->flush();
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    char block[1024] = {};
    while (::write(1, block, sizeof block) > 0) {
    }
    if (errno != EAGAIN) _exit(3);
    if (::write(ready[1], "f", 1) != 1) _exit(4);
    // The terminal moves what it holds on to its reader's side a little later, so a few bytes
    // may still find room; a quarter of a megabyte cannot.
    con->write(std::string(256 * 1024, 'm'));
    con->flush();  // waits for room that never comes
    _exit(5);
  }
  close(ready[1]);
  char f = 0;
  ASSERT_EQ(retry_on_eintr([&] { return read(ready[0], &f, 1); }), 1);
  close(ready[0]);
  kill(pid, SIGINT);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 1000 && ended == 0; ++i) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) usleep(10000);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  EXPECT_NE(ended, 0) << "the run did not end within 10 seconds";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

}  // namespace
}  // namespace gt::platform
