// The end-of-run registries, in fixed storage that a signal handler may read.
#include "platform/exit_hooks.h"

#include <atomic>
#include <cstdlib>

namespace gt::platform {
namespace {

constexpr int kMaxHooks = 16;
ExitHook g_hooks[kMaxHooks];
std::atomic<int> g_hook_count{0};
std::atomic<bool> g_hooks_ran{false};
std::atomic<OutputFlusher> g_flusher{nullptr};
std::atomic<TerminalTidier> g_tidier{nullptr};

// Orderly exit: the console's pending output first, then the hooks.
void at_orderly_exit() {
  flush_output();
  run_exit_hooks();
}

void ensure_atexit() {
  static const bool registered = [] { return std::atexit(at_orderly_exit) == 0; }();
  (void)registered;
}

}  // namespace

void set_output_flusher(OutputFlusher flusher) {
  if (flusher != nullptr) ensure_atexit();
  g_flusher.store(flusher);
}

void flush_output() noexcept {
  if (OutputFlusher flush = g_flusher.load()) flush();
}

void add_exit_hook(ExitHook hook) {
  ensure_atexit();
  int n = g_hook_count.load();
  for (int i = 0; i < n; ++i) {
    if (g_hooks[i] == hook) return;
  }
  if (n == kMaxHooks) std::abort();  // a fixed table keeps the hooks usable from a signal
  g_hooks[n] = hook;
  g_hook_count.store(n + 1);
}

void run_exit_hooks() noexcept {
  if (g_hooks_ran.exchange(true)) return;
  int n = g_hook_count.load();
  for (int i = 0; i < n; ++i) g_hooks[i]();
}

void set_terminal_tidier(TerminalTidier tidier) { g_tidier.store(tidier); }

void tidy_terminal(bool always_new_line) noexcept {
  if (TerminalTidier tidy = g_tidier.load()) tidy(always_new_line);
}

}  // namespace gt::platform
