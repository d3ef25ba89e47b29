// Worker threads: a worker starts with the signals from outside held back and those of a fault
// open, and the caller gets its own mask back unchanged; a wait returns once another
// thread changes the word, having waited through the kernel when the change comes late.
#include "platform/worker_threads.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace gt::platform {
namespace {

struct MaskSeen {
  sigset_t mask;
};

void* record_mask(void* arg) {
  pthread_sigmask(SIG_BLOCK, nullptr, &static_cast<MaskSeen*>(arg)->mask);
  return nullptr;
}

TEST(WorkerThreads, AWorkerHoldsBackTheOutsideSignalsAndKeepsThoseOfAFault) {
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  MaskSeen seen{};
  pthread_t id{};
  ASSERT_TRUE(start_worker(&record_mask, &seen, std::size_t{1} << 20, &id));
  join_worker(id);
  for (int sig : {SIGINT, SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGRTMIN}) {
    EXPECT_EQ(sigismember(&seen.mask, sig), 1) << "signal " << sig;
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    EXPECT_EQ(sigismember(&seen.mask, sig), 0) << "signal " << sig;
  }
  sigset_t after;
  pthread_sigmask(SIG_BLOCK, nullptr, &after);
  for (int sig = 1; sig < SIGRTMAX; ++sig) {
    EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << "signal " << sig;
  }
}

TEST(WorkerThreads, WaitsReturnOnceAnotherThreadChangesTheWord) {
  // Late changes (well past the spin) and one at once.
  for (int delay_ms : {0, 50}) {
    std::atomic<uint64_t> generation{7};
    std::atomic<uint32_t> busy{1};
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      generation.store(9, std::memory_order_release);
      wake_waiters(generation);
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      busy.store(0, std::memory_order_release);
      wake_waiters(busy);
    });
    EXPECT_EQ(wait_for_change(generation, 7), 9u);
    wait_for_zero(busy);
    EXPECT_EQ(busy.load(), 0u);
    other.join();
  }
}

}  // namespace
}  // namespace gt::platform
