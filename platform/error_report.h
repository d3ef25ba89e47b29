// The end of a run by a failure: standard output flushed, the run-time error report on the
// standard error stream, exit status 217. Also the process-wide exit hooks (terminal reset,
// scratch-file removal) that every end runs, and the tidying of a terminal before an abrupt end.
#pragma once

#include "text/run_error.h"

namespace gt::platform {

constexpr int kRunErrorStatus = 217;

// Writes the report for `error`:
//   An unhandled exception occurred at $XXXXXXXX:
//   <class>: <message>
//     $XXXXXXXX      (one line per code address of the call chain, failing one first)
//   (empty line)
// Addresses are offsets into the executable, 8 upper-case hex digits.
void write_error_report(const text::RunError& error);

// Flushes the console, tidies the terminal, writes the report, runs the exit hooks and exits
// with status 217.
[[noreturn]] void fail_run(const text::RunError& error);

// The console's flush of its pending output. fail_run() calls it before the report (errors
// ignored) and an orderly exit calls it before the exit hooks; null unregisters it.
using OutputFlusher = void (*)() noexcept;
void set_output_flusher(OutputFlusher flusher);

// A hook run once at every exit (orderly, failure or signal); must be async-signal-safe.
using ExitHook = void (*)() noexcept;
void add_exit_hook(ExitHook hook);
void run_exit_hooks() noexcept;

// The console's tidying of a terminal before the report or an ending by signal: the default
// attributes, and a line end when the cursor is not at the start of a line (or always, when
// `always_new_line`: after Ctrl-C, which the terminal has echoed). Async-signal-safe; it does
// nothing where standard output is not a terminal. Null unregisters it.
using TerminalTidier = void (*)(bool always_new_line) noexcept;
void set_terminal_tidier(TerminalTidier tidier);
void tidy_terminal(bool always_new_line) noexcept;

}  // namespace gt::platform
