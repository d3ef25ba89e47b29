// What every end of the run does, whoever ends it: the process-wide registries of the console's
// flush of its pending output, the tidying of a terminal, and the exit hooks (terminal reset,
// scratch-file removal). An orderly exit flushes the console, then runs the hooks; a failure
// (error_report.h) and an ending signal (signals.h) tidy the terminal and run the hooks. The
// hooks run once, whichever end comes first.
#pragma once

namespace gt::platform {

// The console's flush of its pending output. fail_run() calls it before the report (errors
// ignored) and an orderly exit calls it before the exit hooks; null unregisters it.
using OutputFlusher = void (*)() noexcept;
void set_output_flusher(OutputFlusher flusher);
// Calls the flusher registered, if any.
void flush_output() noexcept;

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
