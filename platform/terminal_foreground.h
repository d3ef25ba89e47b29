// Whether the program owns the screen of its terminal, and the manners of a job that does not:
// before a job in the background writes to the screen it stops with SIGTTOU, as every job does
// on a terminal set to stop background output, and it writes once it is back in the foreground.
// Where the terminal would let such a job write anyway (SIGTTOU ignored or blocked, a process
// group that no shell can continue, a terminal that is not the controlling one) it goes on at
// once. Both calls are async-signal-safe and keep errno.
#pragma once

namespace gt::platform {

// False only while the terminal of standard output has another process group in its foreground:
// the program is a job in the background, and the screen is the shell's. Where the terminal
// cannot tell, true.
bool in_terminal_foreground() noexcept;

// Returns once the program may write to its terminal's screen: at once in the foreground;
// from the background after the job has been stopped by SIGTTOU and continued in the
// foreground, or at once where the terminal lets the job write from the background.
void await_terminal_foreground() noexcept;

}  // namespace gt::platform
