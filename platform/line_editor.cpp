// The line editor on GNU readline. Completion takes the whole line as one name, as the program
// opens it: no word breaks, no quoting, no blank after a completed file, "/" after a folder,
// and no "~" expansion. Keys are read by a function of its own that waits with ppoll, so that a
// continuation after a stop is noticed and the line redrawn.
#include "platform/line_editor.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// readline.h uses FILE without including <stdio.h> itself.
#include <readline/history.h>
#include <readline/readline.h>

#include "platform/retry.h"
#include "platform/system_calls.h"
#include "platform/write_all.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Shared with the signal handlers.
volatile sig_atomic_t g_editing = 0;   // a line is being edited; g_before holds the modes
volatile sig_atomic_t g_released = 0;  // a stop gave the modes back; g_editing_modes keeps ours
volatile sig_atomic_t g_redraw = 0;    // continued after a stop: the line is to be drawn again
termios g_before;
termios g_editing_modes;

int g_read_error = 0;  // errno of a failed read of a key, 0 if none

// The whole line from its start, as the program takes it: a prefix of a name in the working
// directory or below it. A leading "~" is no home folder here, so such a name is looked up
// below "./" and given back without it.
char* next_name(const char* text, int state) {
  if (text[0] != '~') return rl_filename_completion_function(text, state);
  static std::string here;
  if (state == 0) here = std::string("./") + text;
  char* match = rl_filename_completion_function(here.c_str(), state);
  if (match != nullptr && std::strncmp(match, "./", 2) == 0) {
    std::memmove(match, match + 2, std::strlen(match + 2) + 1);
  }
  return match;
}

char** complete_name(const char* text, int, int) {
  rl_attempted_completion_over = 1;   // no other completion when no name matches
  rl_completion_suppress_append = 1;  // a blank after a file would become part of its name
  rl_filename_quoting_desired = 0;
  return rl_completion_matches(text, next_name);
}

void redraw() {
  // From the start of the cursor's line: the shell may have written there, or the echo of the
  // stop key stands after the typed text.
  std::fputs("\r\x1b[K", rl_outstream);
  rl_forced_update_display();
}

// One key from standard input. SIGCONT is held back except inside ppoll, so that a
// continuation cannot slip in between the tests of g_released and g_redraw and the wait.
int read_key(FILE*) {
  sigset_t cont;
  sigset_t old;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  sys::signal_mask(SIG_BLOCK, &cont, &old);
  int key = EOF;
  for (;;) {
    // Still released: the stop was dropped (a process group that no shell could continue),
    // or the continuation's handler waits behind the mask. Either way the program runs on.
    if (g_released) retake_edited_terminal();
    if (g_redraw) {
      g_redraw = 0;
      redraw();
    }
    pollfd p{0, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &old) < 0) {
      if (errno == EINTR) continue;
      g_read_error = errno;
      break;
    }
    unsigned char c = 0;
    const ssize_t n = retry_on_eintr([&] { return ::read(0, &c, 1); });
    if (n == 1) {
      key = c;
      break;
    }
    if (n == 0) break;
    if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
    g_read_error = errno;
    break;
  }
  sys::signal_mask(SIG_SETMASK, &old, nullptr);
  return key;
}

void set_up_once() {
  static bool done = false;
  if (done) return;
  done = true;
  rl_readline_name = "gauss-totale";
  rl_change_environment = 0;  // no LINES or COLUMNS exported
  rl_catch_signals = 0;
  rl_catch_sigwinch = 0;
  rl_instream = stdin;
  rl_outstream = stdout;
  rl_getc_function = read_key;
  rl_initialize();  // reads TERM and the user's inputrc
  // The program's settings, after the user's.
  rl_variable_bind("enable-bracketed-paste", "off");
  rl_variable_bind("mark-directories", "on");
  // A name's bytes are taken as typed, whatever the locale: none becomes a Meta key.
  rl_variable_bind("input-meta", "on");
  rl_variable_bind("convert-meta", "off");
  rl_variable_bind("output-meta", "on");
  rl_completer_word_break_characters = "";
  rl_completer_quote_characters = nullptr;
  rl_filename_quote_characters = nullptr;
  rl_attempted_completion_function = complete_name;
  using_history();
}

// Async-signal-safe write of a NUL-terminated text to standard output, best effort: a full
// terminal is not waited on.
void write_out(const char* text) noexcept { write_all(1, text, std::strlen(text), 0); }

}  // namespace

LineInput edit_line(const std::string& prompt, std::size_t max_len) {
  set_up_once();
  rl_reset_screen_size();  // the window may have changed since the last line
  if (tcgetattr(0, &g_before) != 0) throw text::os_error(errno);
  g_read_error = 0;
  g_editing = 1;
  char* typed = readline(prompt.c_str());
  g_editing = 0;
  LineInput line;
  if (typed == nullptr) {
    if (g_read_error != 0) throw text::os_error(g_read_error);
    line.at_end = true;
    return line;
  }
  if (typed[0] != '\0') add_history(typed);
  line.text.assign(typed, std::min(std::strlen(typed), max_len));
  std::free(typed);
  return line;
}

void release_edited_terminal(const char* echo) noexcept {
  if (!g_editing) return;
  const int saved = errno;
  if (!g_released) {
    if (tcgetattr(0, &g_editing_modes) == 0) g_released = 1;
    tcsetattr(0, TCSANOW, &g_before);
  }
  if (echo != nullptr && (g_before.c_lflag & ECHO) && (g_before.c_lflag & ECHOCTL)) {
    write_out(echo);
  }
  errno = saved;
}

void retake_edited_terminal() noexcept {
  if (!g_editing || !g_released) return;
  const int saved = errno;
  g_released = 0;
  tcsetattr(0, TCSANOW, &g_editing_modes);
  g_redraw = 1;
  errno = saved;
}

}  // namespace gt::platform
