// The signal handlers: an ending signal ends the program by itself after the exit hooks; a stop
// from the terminal lets the console give the terminal its attributes back first.
#include "platform/signals.h"

#include <execinfo.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/exit_hooks.h"
#include "platform/system_calls.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGSTKFLT};

std::atomic<SignalCallback> g_before_stop{nullptr};
std::atomic<SignalCallback> g_after_continue{nullptr};
std::atomic<SignalCallback> g_tick{nullptr};

// What a handler holds back while it runs: the tick, whose drawing must not fall inside the
// tidying of a stop, a continuation or an ending.
sigset_t tick_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, progress_tick_signal());
  return set;
}

// True when `sig` came ignored from whoever started the program: nohup's HUP, the INT and QUIT
// of a job that a shell without job control started in the background.
bool inherited_as_ignored(int sig) {
  struct sigaction current;
  if (sigaction(sig, nullptr, &current) != 0) throw text::os_error(errno);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void set_action(int sig, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_mask = mask;
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  if (sigaction(sig, &action, nullptr) != 0) throw text::os_error(errno);
}

// Gives `sig` its default action and delivers it again to this thread.
void raise_with_default_action(int sig) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_DFL;
  sigaction(sig, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sys::signal_mask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

void on_ending_signal(int sig) {
  // Ctrl-C has been echoed by the terminal: the prompt of the shell needs a line of its own.
  tidy_terminal(sig == SIGINT);
  run_exit_hooks();
  raise_with_default_action(sig);
  _exit(128 + sig);  // only when the signal could not end the program by itself
}

void on_stop(int sig) {
  int saved = errno;
  if (SignalCallback before = g_before_stop.load()) before();
  raise_with_default_action(sig);
  // Continued: the handler is put back for the next stop.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_mask = tick_only();
  action.sa_handler = on_stop;
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
  errno = saved;
}

void on_continue(int) {
  int saved = errno;
  if (SignalCallback after = g_after_continue.load()) after();
  errno = saved;
}

void on_tick(int) {
  int saved = errno;
  if (SignalCallback tick = g_tick.load()) tick();
  errno = saved;
}

}  // namespace

void install_signal_handlers() {
  // backtrace() loads its unwinder on first use; do it now, while memory is plentiful.
  void* warm[2];
  backtrace(warm, 2);

  sigset_t ending = tick_only();
  for (int sig : kEndingSignals) sigaddset(&ending, sig);
  for (int sig : kEndingSignals) {
    if (!inherited_as_ignored(sig)) set_action(sig, on_ending_signal, ending);
  }

  sigset_t none;
  sigemptyset(&none);
  set_action(SIGPIPE, SIG_IGN, none);
  set_action(SIGXFSZ, SIG_IGN, none);
}

void install_job_control_handlers(SignalCallback before_stop, SignalCallback after_continue) {
  g_before_stop.store(before_stop);
  g_after_continue.store(after_continue);
  const sigset_t tick = tick_only();
  if (!inherited_as_ignored(SIGTSTP)) set_action(SIGTSTP, on_stop, tick);
  if (!inherited_as_ignored(SIGCONT)) set_action(SIGCONT, on_continue, tick);
}

int progress_tick_signal() noexcept { return SIGRTMIN; }

void install_progress_tick_handler(SignalCallback tick) {
  g_tick.store(tick);
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kEndingSignals) sigaddset(&held, sig);
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCONT);
  set_action(progress_tick_signal(), on_tick, held);
}

SignalsHeld::SignalsHeld(Set set, bool hold) : hold_(hold) {
  if (!hold_) return;
  sigset_t held;
  if (set == Set::kAll) {
    sigfillset(&held);
  } else {
    sigemptyset(&held);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, progress_tick_signal());
  }
  sys::signal_mask(SIG_BLOCK, &held, &old_);
}

SignalsHeld::~SignalsHeld() {
  if (hold_) sys::signal_mask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace gt::platform
