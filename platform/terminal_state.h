// What the terminal shows as of the console's last flush (the colours in force, whether the
// cursor stands at the start of a line, whether the progress indicator is drawn), kept where the
// signal handlers read it, and what they do with it: the exit hook gives the terminal its default
// attributes back; the tidying before a report or an ending signal also erases the indicator and
// ends the cursor's line; a stop gives the shell the default attributes, and a continuation in
// the foreground draws the prompt that waits for an answer again, if any, and brings the
// program's colours back. A job in the background leaves the screen, which is the shell's, alone.
// Everything here that a handler calls is async-signal-safe; the state is written by the console's
// thread with job-control signals held back.
#pragma once

#include <cstddef>

namespace gt::platform {

// Registers the exit hook (once per process) and, when standard output is a terminal, the
// tidying and the job-control handlers.
void start_terminal_state(bool out_tty);

// The terminal now shows these colours, with the cursor at the start of a line or not.
void note_shown(int fg, int bg, bool at_line_start) noexcept;
void note_shown_fg(int fg) noexcept;
void note_at_line_start(bool at_line_start) noexcept;

// The progress indicator stands on the cursor's line (the cursor at its start), or not.
bool indicator_shown() noexcept;
void note_indicator_shown(bool shown) noexcept;

// Draws the indicator `text` (`size` bytes, at most 32) on the cursor's line, which must be
// empty with the cursor at its start, in the default attributes; the colours shown come back
// after it. Async-signal-safe, for the indicator's clock; a stalled terminal is waited on only
// briefly.
void draw_indicator(const char* text, std::size_t size) noexcept;

// The room of a prompt that a continuation draws again; a longer one is not drawn again.
constexpr std::size_t kPromptRoom = 512;

// A prompt waits for an answer: `text` (`size` bytes, its colour sequences and the blanking of
// its lines included) is what draws it again after a stop, from the cursor's line. Null, or a
// text longer than kPromptRoom: none waits.
void note_waiting_prompt(const char* text, std::size_t size) noexcept;

}  // namespace gt::platform
