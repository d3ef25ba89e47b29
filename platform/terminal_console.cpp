// The console on standard input and output: ANSI colours on a terminal, plain bytes otherwise,
// output buffered in the process and handed over before every read, pause and exit.
#include "platform/terminal_console.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/error_report.h"
#include "platform/line_editor.h"
#include "platform/retry.h"
#include "platform/signals.h"
#include "platform/test_seams.h"
#include "platform/typed_line.h"
#include "platform/write_all.h"
#include "text/run_error.h"
#include "text/source.h"
#include "text/text.h"

namespace gt::platform {
namespace {

constexpr std::size_t kOutputBuffer = std::size_t{1} << 16;

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI colour order.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string foreground_code(int colour) {
  int base = colour < 8 ? 30 : 90;
  return std::to_string(base + kAnsiColour[colour & 7]);
}

std::string background_code(int colour) { return std::to_string(40 + kAnsiColour[colour & 7]); }

volatile sig_atomic_t g_reset_terminal = 0;
// What the terminal shows as of the last flush: the colours in force and whether the cursor
// stands at the start of a line. Read by the signal handlers.
volatile sig_atomic_t g_shown_fg = 7;
volatile sig_atomic_t g_shown_bg = 0;
volatile sig_atomic_t g_shown_at_line_start = 1;
// The progress indicator stands on the cursor's line (the cursor at its start).
volatile sig_atomic_t g_indicator_shown = 0;

// How long the tidying in a signal handler or an exit hook waits, at most, for a full
// non-blocking terminal to take its few bytes: a stalled reader must not keep Ctrl-C from ending
// the run.
constexpr int kTidyWaitMs = 250;

// Async-signal-safe write of a whole text to standard output, best effort.
void write_out(const char* text, std::size_t size) noexcept {
  write_all(1, text, size, kTidyWaitMs);
}

// False only while the terminal of standard output has another process group in its foreground:
// the program is a job in the background, and the screen is the shell's. Where the terminal
// cannot tell, true. Signal-safe.
bool in_terminal_foreground() noexcept {
  const int saved = errno;
  const pid_t foreground = tcgetpgrp(1);
  errno = saved;
  return foreground < 0 || foreground == getpgrp();
}

constexpr char kReset[] = "\x1b[0m";
// Back to the start of the line and clear it, in the default attributes.
constexpr char kEraseLine[] = "\x1b[0m\r\x1b[K";

// A few bytes composed in a signal handler, to go out in one write.
class HandlerText {
 public:
  void add(const char* text, std::size_t size) noexcept {
    for (std::size_t i = 0; i < size && size_ < sizeof text_; ++i) text_[size_++] = text[i];
  }
  void write() const noexcept {
    if (size_ != 0) write_out(text_, size_);
  }

 private:
  char text_[32];
  std::size_t size_ = 0;
};

// Adds the erasing of the progress indicator, if it is on the screen. Signal-safe.
void erase_indicator(HandlerText& text) noexcept {
  if (!g_indicator_shown) return;
  g_indicator_shown = 0;
  text.add(kEraseLine, sizeof kEraseLine - 1);
}

// Exit hook: the terminal gets its default attributes back. Best effort, signal-safe.
void reset_terminal() noexcept {
  if (!g_reset_terminal) return;
  write_out(kReset, sizeof kReset - 1);
}

// Before a report or an ending by signal: default attributes, and the cursor at the start of a
// line of its own. The exit hook then has nothing left to reset.
void tidy(bool always_new_line) noexcept {
  // A line being edited: the terminal's modes come back, and the echo of Ctrl-C that they give.
  release_edited_terminal(always_new_line ? "^C" : nullptr);
  HandlerText text;
  erase_indicator(text);
  if (g_reset_terminal) {
    g_reset_terminal = 0;
    text.add(kReset, sizeof kReset - 1);
    if (always_new_line || !g_shown_at_line_start) text.add("\n", 1);
  }
  text.write();
}

// Job control: the shell gets the default attributes while the program is stopped, and the
// program's colours come back when it goes on in the foreground. A job in the background leaves
// the screen, which is the shell's, alone.
void before_stop() noexcept {
  // A line being edited is stopped at the terminal's foreground: its modes come back first.
  release_edited_terminal("^Z");
  if (!in_terminal_foreground()) return;
  HandlerText text;
  erase_indicator(text);
  text.add(kReset, sizeof kReset - 1);
  text.write();
}

// "\x1b[" fg ";" bg "m" for palette colours, composed without the library, which a signal
// handler may not call. `seq` holds at least 11 bytes; returns the length.
std::size_t colour_sequence(int fg, int bg, char* seq) noexcept {
  const int fg_code = (fg < 8 ? 30 : 90) + kAnsiColour[fg & 7];
  const int bg_code = 40 + kAnsiColour[bg & 7];
  const char text[] = {'\x1b',
                       '[',
                       static_cast<char>('0' + fg_code / 10),
                       static_cast<char>('0' + fg_code % 10),
                       ';',
                       static_cast<char>('0' + bg_code / 10),
                       static_cast<char>('0' + bg_code % 10),
                       'm'};
  for (std::size_t i = 0; i < sizeof text; ++i) seq[i] = text[i];
  return sizeof text;
}

void after_continue() noexcept {
  if (!in_terminal_foreground()) return;
  char seq[16];
  write_out(seq, colour_sequence(g_shown_fg, g_shown_bg, seq));
  retake_edited_terminal();
}

// Standard input as a source of bytes for the reading rules.
class StdinSource : public text::Source {
 public:
  StdinSource() : Source(1 << 12) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = retry_on_eintr([&] { return ::read(0, buffer, capacity); });
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor inherited in non-blocking mode: wait for the next bytes.
        pollfd p{0, POLLIN, 0};
        if (retry_on_eintr([&] { return poll(&p, 1, -1); }) < 0) throw text::os_error(errno);
        continue;
      }
      throw text::os_error(errno);
    }
  }
};

// Holds SIGTSTP and SIGCONT back while it lives, when `hold`.
class JobControlHeld {
 public:
  explicit JobControlHeld(bool hold) : hold_(hold) {
    if (!hold_) return;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigaddset(&stop, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &stop, &old_);
  }
  ~JobControlHeld() {
    if (hold_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  JobControlHeld(const JobControlHeld&) = delete;
  JobControlHeld& operator=(const JobControlHeld&) = delete;

 private:
  bool hold_;
  sigset_t old_;
};

class TerminalConsole;
TerminalConsole* g_active = nullptr;
void flush_active() noexcept;

class TerminalConsole : public Console {
 public:
  TerminalConsole() : out_tty_(isatty(1) == 1), in_tty_(isatty(0) == 1) {
    out_.reserve(kOutputBuffer);
    static const bool hooked = [] {
      add_exit_hook(reset_terminal);
      return true;
    }();
    (void)hooked;
    if (out_tty_) {
      g_reset_terminal = 1;
      set_terminal_tidier(tidy);
      install_job_control_handlers(before_stop, after_continue);
    }
    g_active = this;
    set_output_flusher(flush_active);
  }

  ~TerminalConsole() override {
    if (g_active == this) {
      set_output_flusher(nullptr);
      g_active = nullptr;
    }
    try {
      flush();
    } catch (...) {
      // Nothing can be reported from here; every read and pause has flushed before.
    }
  }

  void clear_screen() override {
    if (!out_tty_) return;
    out_ += "\x1b[";
    out_ += foreground_code(fg_);
    out_ += ';';
    out_ += background_code(bg_);
    out_ += "m\x1b[2J\x1b[H";
    at_line_start_ = true;
    flush_if_full();
  }

  void text_color(int colour) override {
    fg_ = colour & 15;
    if (!out_tty_) return;
    out_ += "\x1b[";
    out_ += foreground_code(fg_);
    out_ += 'm';
    flush_if_full();
  }

  void text_background(int colour) override {
    bg_ = colour & 7;
    if (!out_tty_) return;
    out_ += "\x1b[";
    out_ += background_code(bg_);
    out_ += 'm';
    flush_if_full();
  }

  void delay(unsigned milliseconds) override {
    flush();
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep goes on for the time that was left.
    retry_on_eintr([&] { return nanosleep(&left, &left); });
  }

  void write(std::string_view text) override {
    out_.append(text);
    if (!text.empty()) at_line_start_ = text.back() == '\n';
    flush_if_full();
  }

  LineInput read_line(std::size_t max_len) override {
    flush();
    return read_console_line(in_, max_len, [this](std::size_t max) { return take_line(max); });
  }

  // On a terminal at both ends, the name is edited with readline, which draws the prompt
  // itself so that it can redraw it; standard input must hold nothing read ahead.
  LineInput read_file_name(std::string_view prompt, int prompt_colour, int input_colour,
                           std::size_t max_len) override {
    if (!in_tty_ || !out_tty_ || in_.pos() != in_.limit()) {
      return Console::read_file_name(prompt, prompt_colour, input_colour, max_len);
    }
    flush();
    std::string shown = "\001\x1b[" + foreground_code(prompt_colour & 15) + "m\002";
    shown += prompt;
    shown += "\001\x1b[" + foreground_code(input_colour & 15) + "m\002";
    fg_ = input_colour & 15;
    g_shown_fg = fg_;
    edited_ = true;
    LineInput line = edit_line(shown, max_len);
    // Readline ends an accepted line; at the end of the input the cursor stays after the prompt.
    at_line_start_ = !line.at_end;
    g_shown_at_line_start = at_line_start_;
    return line;
  }

  char read_char() override {
    flush();
    return read_console_char(in_, [this](std::size_t max) { return take_line(max); });
  }

  std::unique_ptr<Progress> begin_progress() override;

  // Draws the indicator `text` on the cursor's line, which must be empty with the cursor at its
  // start, in the default attributes; the colours in force come back after it. False when it
  // cannot be drawn there.
  bool draw_indicator(const std::string& text) {
    if (!out_tty_ || !at_line_start_) return false;
    out_ += "\x1b[0m\r";
    out_ += text;
    out_ += "\x1b[K\r";
    restore_colours();
    JobControlHeld held(true);
    flush();
    g_indicator_shown = 1;
    return true;
  }
  // Erases a drawn indicator in the colours in force, so that its line is again as blank as
  // the screen around it.
  void erase_drawn_indicator() {
    JobControlHeld held(out_tty_);
    if (!g_indicator_shown) return;
    if (!in_terminal_foreground()) {
      g_indicator_shown = 0;  // the screen is the shell's now
      return;
    }
    out_ += '\r';
    restore_colours();
    out_ += "\x1b[K";
    flush();
    g_indicator_shown = 0;
  }

  // Hands the pending output to standard output; a failed write throws.
  void flush() override {
    // A stop and a continuation wait until the terminal has the text and the state the handlers
    // read matches it, so that the colours they restore are the ones the terminal shows.
    JobControlHeld held(out_tty_);
    // A standard output that is not blocking is waited on while it is full.
    const int err = write_all(1, out_.data(), out_.size());
    out_.clear();
    if (err != 0) throw text::os_error(err);
    g_shown_fg = fg_;
    g_shown_bg = bg_;
    g_shown_at_line_start = at_line_start_;
  }

 private:
  void restore_colours() {
    char seq[16];
    out_.append(seq, colour_sequence(fg_, bg_, seq));
  }

  void flush_if_full() {
    if (out_.size() >= kOutputBuffer) flush();
  }

  // Reads the rest of the line and its line end, keeping the first `max_len` characters. Without
  // a terminal to echo the typing, the whole line is written back as it is read, in constant
  // memory however long it is. On a terminal a CR ends the line at once: waiting for an LF that
  // may follow would wait for the user's next line. A line ending in a bare CR after readline
  // has held the terminal arrived while readline had the echo off: it is written back.
  std::string take_line(std::size_t max_len) {
    std::string kept;
    if (in_tty_) {
      // A terminal's line discipline bounds a typed line, so its echo may wait in memory.
      std::string typed;
      kept = read_typed_text(in_, max_len, [&](std::string_view bytes) {
        if (edited_) typed.append(bytes);
      });
      if (in_.peek() == '\r') {
        in_.advance();
        if (in_.pos() != in_.limit() && *in_.pos() == '\n') in_.skip(1);
        if (edited_) {
          echo_typed(typed);
          out_ += '\n';
        }
      } else {
        text::read_line_end(in_);
      }
    } else {
      kept = take_echoed_line(
          in_, max_len, [this](std::string_view bytes) { echo_typed(bytes); },
          [this] { out_ += '\n'; });
    }
    // The terminal echoed the Enter, or the echo above ends the line.
    at_line_start_ = true;
    return kept;
  }

  // Typed text that no terminal has shown: on a terminal its control characters in caret form,
  // so that typed escape sequences cannot drive the screen; elsewhere the bytes as they are.
  void echo_typed(std::string_view bytes) {
    if (out_tty_) {
      append_caret_form(out_, bytes);
    } else {
      out_.append(bytes);
    }
    flush_if_full();
  }

  bool out_tty_;
  bool in_tty_;
  bool edited_ = false;  // readline has held the terminal
  int fg_ = 7;
  int bg_ = 0;
  bool at_line_start_ = true;  // after everything written so far, flushed or not
  std::string out_;
  StdinSource in_;
};

// The indicator of one piece of work: nothing during the first moment, then redrawn a few
// times a second while the stage reports, and erased at the end. It keeps its own monotonic
// time, apart from the run's clock.
class TerminalProgress final : public Progress {
 public:
  explicit TerminalProgress(TerminalConsole& console) : console_(console) {}
  ~TerminalProgress() override {
    if (!drawn_) return;
    try {
      console_.erase_drawn_indicator();
    } catch (...) {
      // A terminal that cannot be written to shows no indicator to erase.
    }
  }

  void update(double done) override {
    const double seconds = pacer_.due();
    if (seconds < 0.0) return;
    // A job in the background draws nothing; back in the foreground it shows the indicator again.
    if (!in_terminal_foreground()) return;
    winsize size{};
    const int width = ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    const std::string text = progress_text(done, seconds, width);
    if (text.empty() || text == last_) return;
    if (console_.draw_indicator(text)) {
      drawn_ = true;
      last_ = text;
    } else {
      pacer_.stop();  // the cursor is elsewhere: this piece of work shows none
    }
  }

 private:
  TerminalConsole& console_;
  ProgressPacer pacer_;
  bool drawn_ = false;
  std::string last_;
};

std::unique_ptr<Progress> TerminalConsole::begin_progress() {
  if (!out_tty_ || !test_seams().progress.enabled) return std::make_unique<NoProgress>();
  return std::make_unique<TerminalProgress>(*this);
}

void flush_active() noexcept {
  if (g_active == nullptr) return;
  try {
    g_active->flush();
  } catch (...) {
    // The caller is already ending the run; a console that cannot be written stays silent.
  }
}

}  // namespace

std::unique_ptr<Console> make_terminal_console() { return std::make_unique<TerminalConsole>(); }

}  // namespace gt::platform
