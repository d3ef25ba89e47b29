// The end of a run by a failure: standard output flushed, the run-time error report on the
// standard error stream, exit status 217. Also the process-wide exit hooks (terminal reset,
// scratch-file removal) and the signal handlers that run them.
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
void write_error_report(const RunError& error);

// Flushes the console, writes the report, runs the exit hooks and exits with status 217.
[[noreturn]] void fail_run(const RunError& error);

// The console's flush of its pending output. fail_run() calls it before the report (errors
// ignored) and an orderly exit calls it before the exit hooks; null unregisters it.
using OutputFlusher = void (*)() noexcept;
void set_output_flusher(OutputFlusher flusher);

// A hook run once at every exit (orderly, failure or signal); must be async-signal-safe.
using ExitHook = void (*)() noexcept;
void add_exit_hook(ExitHook hook);
void run_exit_hooks() noexcept;

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: run the exit hooks, exit with 128 + the signal number.
// SIGPIPE is ignored so a broken standard output shows as a failed write.
void install_signal_handlers();

}  // namespace gt::platform
