// The console on standard input and output: ANSI colours on a terminal, plain bytes otherwise,
// output buffered in the process and handed over before every read, pause and exit.
#include "platform/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_report.h"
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

// Exit hook: the terminal gets its default attributes back. Best effort, signal-safe.
void reset_terminal() noexcept {
  if (!g_reset_terminal) return;
  int saved = errno;
  static const char kReset[] = "\x1b[0m";
  ssize_t n;
  do {
    n = ::write(1, kReset, sizeof kReset - 1);
  } while (n < 0 && errno == EINTR);
  errno = saved;
}

// Standard input as a source of bytes for the reading rules.
class StdinSource : public text::Source {
 public:
  StdinSource() : Source(1 << 12) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    for (;;) {
      ssize_t n = ::read(0, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor inherited in non-blocking mode: wait for the next bytes.
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) throw os_error(errno);
        continue;
      }
      throw os_error(errno);
    }
  }
};

class TerminalConsole;
TerminalConsole* g_active = nullptr;
void flush_active() noexcept;

class TerminalConsole : public Console {
 public:
  TerminalConsole() : out_tty_(isatty(1) == 1), in_tty_(isatty(0) == 1) {
    out_.reserve(kOutputBuffer);
    if (out_tty_) g_reset_terminal = 1;
    static const bool hooked = [] {
      add_exit_hook(reset_terminal);
      return true;
    }();
    (void)hooked;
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
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  void write(std::string_view text) override {
    out_.append(text);
    flush_if_full();
  }

  LineInput read_line(std::size_t max_len) override {
    flush();
    LineInput line;
    if (text::at_data_end(in_)) {
      line.at_end = true;
      return line;
    }
    line.text = text::read_field(in_, max_len);
    finish_line(line.text);
    return line;
  }

  char read_char() override {
    flush();
    if (text::at_data_end(in_)) return static_cast<char>(text::kDataEnd);
    char c = static_cast<char>(in_.peek());  // the CR or LF of an empty line as it stands
    finish_line({});
    return c;
  }

  // Hands the pending output to standard output; a failed write throws.
  void flush() override {
    std::size_t done = 0;
    while (done < out_.size()) {
      ssize_t n = ::write(1, out_.data() + done, out_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        out_.clear();
        throw os_error(err);
      }
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }

 private:
  void flush_if_full() {
    if (out_.size() >= kOutputBuffer) flush();
  }

  // Drops the rest of the line and its line end; without a terminal to echo the typing, the
  // whole line read is written back.
  void finish_line(const std::string& kept) {
    std::string rest = text::read_field(in_, std::string::npos);
    if (!in_tty_) {
      out_ += kept;
      out_ += rest;
      out_ += '\n';
    }
    text::read_line_end(in_);
  }

  bool out_tty_;
  bool in_tty_;
  int fg_ = 7;
  int bg_ = 0;
  std::string out_;
  StdinSource in_;
};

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
