// The console on standard input and output: ANSI colours on a terminal, plain bytes otherwise,
// output buffered in the process and handed over before every read, pause and exit.
#include "platform/terminal_console.h"

#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/exit_hooks.h"
#include "platform/line_editor.h"
#include "platform/retry.h"
#include "platform/signals.h"
#include "platform/stdin_source.h"
#include "platform/terminal_codes.h"
#include "platform/terminal_foreground.h"
#include "platform/terminal_progress.h"
#include "platform/terminal_state.h"
#include "platform/test_seams.h"
#include "platform/typed_line.h"
#include "platform/write_all.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::platform {
namespace {

constexpr std::size_t kOutputBuffer = std::size_t{1} << 16;

// Appends the colour sequence of `fg` and `bg` (either may be kNoColour).
void append_colours(std::string& out, int fg, int bg) {
  char seq[kColourSequenceSize];
  out.append(seq, colour_sequence(fg, bg, seq));
}

class TerminalConsole;
TerminalConsole* g_active = nullptr;
void flush_active() noexcept;

class TerminalConsole : public Console, public IndicatorLine {
 public:
  TerminalConsole() : out_tty_(isatty(1) == 1), in_tty_(isatty(0) == 1) {
    out_.reserve(kOutputBuffer);
    start_line();
    start_terminal_state(out_tty_);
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
    append_colours(out_, fg_, bg_);
    out_ += kClearScreen;
    at_line_start_ = true;
    screen_pending_ = true;
    previous_line_.clear();
    start_line();
    flush_if_full();
  }

  void text_color(int colour) override {
    fg_ = colour & 15;
    if (!out_tty_) return;
    append_colours(out_, fg_, kNoColour);
    append_colours(line_, fg_, kNoColour);
    flush_if_full();
  }

  void text_background(int colour) override {
    bg_ = colour & 7;
    if (!out_tty_) return;
    append_colours(out_, kNoColour, bg_);
    append_colours(line_, kNoColour, bg_);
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
    if (!text.empty()) {
      at_line_start_ = text.back() == '\n';
      screen_pending_ = true;
      if (out_tty_) follow_lines(text);
    }
    flush_if_full();
  }

  LineInput read_line(std::size_t max_len) override {
    flush();
    WaitingPrompt waiting(*this);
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
    // Readline is told which bytes of the prompt take no room on the screen.
    std::string shown = "\001";
    append_colours(shown, prompt_colour & 15, kNoColour);
    shown += "\002";
    shown += prompt;
    shown += "\001";
    append_colours(shown, input_colour & 15, kNoColour);
    shown += "\002";
    fg_ = input_colour & 15;
    note_shown_fg(fg_);
    edited_ = true;
    LineInput line = edit_line(shown, max_len);
    previous_line_.clear();
    start_line();
    // Readline ends an accepted line; at the end of the input the cursor stays after the prompt.
    at_line_start_ = !line.at_end;
    note_at_line_start(at_line_start_);
    return line;
  }

  char read_char() override {
    flush();
    WaitingPrompt waiting(*this);
    return read_console_char(in_, [this](std::size_t max) { return take_line(max); });
  }

  std::unique_ptr<Progress> begin_progress() override;

  // The indicator may stand on the cursor's line when it is empty with the cursor at its start.
  bool ready_for_indicator() override {
    if (!out_tty_ || !at_line_start_) return false;
    flush();
    return true;
  }
  // Erases a drawn indicator in the colours in force, so that its line is again as blank as
  // the screen around it.
  void erase_drawn_indicator() override {
    SignalsHeld held(SignalsHeld::Set::kJobControl, out_tty_);
    if (!indicator_shown()) return;
    if (!in_terminal_foreground()) {
      note_indicator_shown(false);  // the screen is the shell's now
      return;
    }
    out_ += '\r';
    restore_colours();
    out_ += "\x1b[K";
    flush();
    note_indicator_shown(false);
  }

  // Hands the pending output to standard output; a failed write throws. From the background of
  // the terminal, text and clearings wait until the job is in the foreground (the job stops
  // meanwhile), and colours alone wait for the text they colour.
  void flush() override {
    if (out_tty_ && !out_.empty()) {
      if (screen_pending_) {
        await_terminal_foreground();
      } else if (!in_terminal_foreground()) {
        return;
      }
    }
    // A stop and a continuation wait until the terminal has the text and the state the handlers
    // read matches it, so that the colours they restore are the ones the terminal shows.
    SignalsHeld held(SignalsHeld::Set::kJobControl, out_tty_);
    // A standard output that is not blocking is waited on while it is full.
    const int err = write_all(1, out_.data(), out_.size());
    out_.clear();
    screen_pending_ = false;
    if (err != 0) throw text::os_error(err);
    note_shown(fg_, bg_, at_line_start_);
  }

 private:
  // While it lives, a continuation after a stop draws the prompt again: on a terminal at both
  // ends, the cursor's line when it holds text, otherwise the line before it and a line end.
  class WaitingPrompt {
   public:
    explicit WaitingPrompt(TerminalConsole& con) : on_(con.in_tty_ && con.out_tty_) {
      if (!on_) return;
      std::string& shown = con.prompt_;
      shown.clear();
      if (con.line_has_text_) {
        shown = con.line_;
      } else if (!con.previous_line_.empty()) {
        shown = con.previous_line_;
        shown += '\n';
        shown += con.line_;
      } else {
        on_ = false;  // nothing written since the screen was cleared or the last answer
        return;
      }
      SignalsHeld held(SignalsHeld::Set::kJobControl);
      note_waiting_prompt(shown.data(), shown.size());
    }
    ~WaitingPrompt() {
      if (!on_) return;
      SignalsHeld held(SignalsHeld::Set::kJobControl);
      note_waiting_prompt(nullptr, 0);
    }
    WaitingPrompt(const WaitingPrompt&) = delete;
    WaitingPrompt& operator=(const WaitingPrompt&) = delete;

   private:
    bool on_;
  };

  void restore_colours() { append_colours(out_, fg_, bg_); }

  // A new line of the screen begins, in the colours in force: drawn again, it is first blanked
  // in them from its start, as the screen around it.
  void start_line() {
    char start[kColourSequenceSize + 4] = {'\r'};
    std::size_t size = 1 + colour_sequence(fg_, bg_, start + 1);
    for (char c : {'\x1b', '[', 'K'}) start[size++] = c;
    line_.assign(start, size);
    line_has_text_ = false;
  }

  // Keeps line_ and previous_line_ up to date with `text` (not empty) written to the terminal.
  // A line too long for the room of a prompt is kept as none (previous_line_ empty), or as one
  // past the room (line_), so that neither is drawn again.
  void follow_lines(std::string_view text) {
    const std::size_t end = text.rfind('\n');
    if (end == std::string_view::npos) {
      add_to_line(text);
      line_has_text_ = true;
      return;
    }
    const std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    if (start == std::string_view::npos) {
      add_to_line(text.substr(0, end));
      previous_line_.swap(line_);
    } else {
      start_line();
      add_to_line(text.substr(start + 1, end - start - 1));
      previous_line_.swap(line_);
    }
    if (previous_line_.size() > kPromptRoom) previous_line_.clear();
    start_line();
    if (end + 1 < text.size()) {
      add_to_line(text.substr(end + 1));
      line_has_text_ = true;
    }
  }

  void add_to_line(std::string_view text) {
    if (line_.size() > kPromptRoom) return;  // past the room already: never drawn again
    line_.append(text.substr(0, kPromptRoom + 1 - line_.size()));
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
    previous_line_.clear();
    start_line();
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
  bool at_line_start_ = true;    // after everything written so far, flushed or not
  bool screen_pending_ = false;  // out_ holds text or a clearing, not only colours
  std::string out_;
  // The cursor's line as written so far (colours at its start included) and the line before it,
  // on a terminal: what a continuation at a prompt draws again.
  std::string line_;
  bool line_has_text_ = false;
  std::string previous_line_;
  std::string prompt_;  // the prompt that waits, as noted for the handlers
  StdinSource in_;
};

std::unique_ptr<Progress> TerminalConsole::begin_progress() {
  if (!out_tty_ || !test_seams().progress.enabled) return std::make_unique<NoProgress>();
  return make_terminal_progress(*this);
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
