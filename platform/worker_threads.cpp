// Worker threads and their waits (worker_threads.h), on POSIX threads and the futex that
// std::atomic's wait and notify stand on. The signal mask goes through the table of system
// calls.
#include "platform/worker_threads.h"

#include <signal.h>

#include "platform/system_calls.h"

namespace gt::platform {

namespace {

// The spins before a wait goes to the kernel: a step's chunks are often handed out again
// within this time, and the wake-up through the kernel costs more than the spin.
constexpr int kSpins = 4000;

}  // namespace

bool start_worker(void* (*body)(void*), void* arg, std::size_t stack_bytes,
                  pthread_t* id) noexcept {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  // The new thread takes on the caller's mask: every signal but those of a fault, for the time
  // of the start.
  sigset_t outside, old;
  sigfillset(&outside);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    sigdelset(&outside, sig);
  }
  sys::signal_mask(SIG_BLOCK, &outside, &old);
  const int rc = pthread_create(id, &attr, body, arg);
  sys::signal_mask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  return rc == 0;
}

void join_worker(pthread_t id) noexcept { pthread_join(id, nullptr); }

uint64_t wait_for_change(const std::atomic<uint64_t>& word, uint64_t seen) noexcept {
  for (int spin = 0;; ++spin) {
    const uint64_t now = word.load(std::memory_order_acquire);
    if (now != seen) return now;
    if (spin < kSpins) {
      __builtin_ia32_pause();
    } else {
      word.wait(seen, std::memory_order_acquire);
    }
  }
}

void wait_for_zero(const std::atomic<uint32_t>& word) noexcept {
  for (int spin = 0;; ++spin) {
    const uint32_t busy = word.load(std::memory_order_acquire);
    if (busy == 0) return;
    if (spin < kSpins) {
      __builtin_ia32_pause();
    } else {
      word.wait(busy, std::memory_order_acquire);
    }
  }
}

void wake_waiters(std::atomic<uint64_t>& word) noexcept { word.notify_all(); }
void wake_waiters(std::atomic<uint32_t>& word) noexcept { word.notify_all(); }

}  // namespace gt::platform
