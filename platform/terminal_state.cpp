// The terminal's state for the signal handlers, and the handlers' writes.
#include "platform/terminal_state.h"

#include <signal.h>

#include <cstddef>

#include "platform/exit_hooks.h"
#include "platform/line_editor.h"
#include "platform/signals.h"
#include "platform/terminal_codes.h"
#include "platform/terminal_foreground.h"
#include "platform/write_all.h"

namespace gt::platform {
namespace {

volatile sig_atomic_t g_reset_terminal = 0;
volatile sig_atomic_t g_shown_fg = 7;
volatile sig_atomic_t g_shown_bg = 0;
volatile sig_atomic_t g_shown_at_line_start = 1;
volatile sig_atomic_t g_indicator_shown = 0;
char g_prompt[kPromptRoom];
volatile sig_atomic_t g_prompt_size = 0;  // 0: no prompt waits

// How long the tidying in a signal handler or an exit hook waits, at most, for a full
// non-blocking terminal to take its few bytes: a stalled reader must not keep Ctrl-C from ending
// the run.
constexpr int kTidyWaitMs = 250;

// Async-signal-safe write of a whole text to standard output, best effort.
void write_out(const char* text, std::size_t size) noexcept {
  write_all(1, text, size, kTidyWaitMs);
}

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

// Adds the erasing of the progress indicator, if it is on the screen.
void erase_indicator(HandlerText& text) noexcept {
  if (!g_indicator_shown) return;
  g_indicator_shown = 0;
  text.add(kEraseLine, sizeof kEraseLine - 1);
}

// Exit hook: the terminal gets its default attributes back. Best effort.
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

void before_stop() noexcept {
  // A line being edited is stopped at the terminal's foreground: its modes come back first.
  release_edited_terminal("^Z");
  if (!in_terminal_foreground()) return;
  HandlerText text;
  erase_indicator(text);
  text.add(kReset, sizeof kReset - 1);
  text.write();
}

void after_continue() noexcept {
  if (!in_terminal_foreground()) return;
  if (g_prompt_size != 0) {
    // The shell has written since the stop: the prompt comes back from the start of the line.
    write_out(g_prompt, static_cast<std::size_t>(g_prompt_size));
  }
  char seq[kColourSequenceSize];
  write_out(seq, colour_sequence(g_shown_fg, g_shown_bg, seq));
  retake_edited_terminal();
}

}  // namespace

void start_terminal_state(bool out_tty) {
  static const bool hooked = [] {
    add_exit_hook(reset_terminal);
    return true;
  }();
  (void)hooked;
  if (out_tty) {
    g_reset_terminal = 1;
    set_terminal_tidier(tidy);
    install_job_control_handlers(before_stop, after_continue);
  }
}

void note_shown(int fg, int bg, bool at_line_start) noexcept {
  g_shown_fg = fg;
  g_shown_bg = bg;
  g_shown_at_line_start = at_line_start;
}

void note_shown_fg(int fg) noexcept { g_shown_fg = fg; }

void note_at_line_start(bool at_line_start) noexcept { g_shown_at_line_start = at_line_start; }

bool indicator_shown() noexcept { return g_indicator_shown != 0; }

void note_indicator_shown(bool shown) noexcept { g_indicator_shown = shown; }

void draw_indicator(const char* text, std::size_t size) noexcept {
  char line[64];
  std::size_t at = 0;
  const auto add = [&](const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && at < sizeof line; ++i) line[at++] = bytes[i];
  };
  add("\x1b[0m\r", 5);
  add(text, size < 32 ? size : 32);
  add("\x1b[K\r", 4);
  char seq[kColourSequenceSize];
  add(seq, colour_sequence(g_shown_fg, g_shown_bg, seq));
  g_indicator_shown = 1;
  write_out(line, at);
}

void note_waiting_prompt(const char* text, std::size_t size) noexcept {
  if (text == nullptr || size > kPromptRoom) size = 0;
  g_prompt_size = 0;
  for (std::size_t i = 0; i < size; ++i) g_prompt[i] = text[i];
  g_prompt_size = static_cast<sig_atomic_t>(size);
}

}  // namespace gt::platform
