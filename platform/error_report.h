// The end of a run by a failure: standard output flushed, the terminal tidied, the run-time
// error report on the standard error stream, the exit hooks run (exit_hooks.h), exit status 217.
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

}  // namespace gt::platform
