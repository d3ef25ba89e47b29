// How the program meets signals. The ones that end a process (HUP, INT, QUIT, TERM, USR1, USR2,
// ALRM, VTALRM, PROF, IO, PWR, XCPU, STKFLT) tidy the terminal, run the exit hooks (terminal
// reset, scratch-file removal) and then end the program by the same signal, so that whoever
// started it sees that signal (status 128 + its number). SIGPIPE and SIGXFSZ are ignored, so
// that a broken standard output or a file-size limit shows as a failed write and its report.
// The crash signals (SEGV, BUS, FPE, ILL, ABRT, TRAP, SYS) keep their default actions. A signal
// that the program inherits as ignored stays ignored, as with every POSIX utility: under nohup a
// hang-up does not end the run, nor does Ctrl-C a job that a shell started in the background.
// The progress indicator's clock ticks by a signal of its own, which no other handler
// interrupts and which interrupts none. Also the one scope guard of the calling thread's signal
// mask.
#pragma once

#include <signal.h>

namespace gt::platform {

void install_signal_handlers();

// Job control on a terminal: `before_stop` runs when SIGTSTP arrives (the program then stops as
// usual) and `after_continue` when SIGCONT arrives. Both must be async-signal-safe.
using SignalCallback = void (*)() noexcept;
void install_job_control_handlers(SignalCallback before_stop, SignalCallback after_continue);

// The signal of the progress indicator's clock (a real-time signal), and its handler `tick`,
// which must be async-signal-safe; it runs with the ending and job-control signals held back.
int progress_tick_signal() noexcept;
void install_progress_tick_handler(SignalCallback tick);

// Holds the signals of a set back from the calling thread while it lives, when `hold`; the mask
// it found comes back when it goes. A signal that arrives meanwhile waits and is delivered then.
class SignalsHeld {
 public:
  enum class Set {
    kAll,         // every catchable signal: no handler runs inside
    kJobControl,  // SIGTSTP, SIGCONT and the progress tick: no stop, no continuation and no
                  // drawing of the indicator inside
  };
  explicit SignalsHeld(Set set, bool hold = true);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  bool hold_;
  sigset_t old_;
};

}  // namespace gt::platform
