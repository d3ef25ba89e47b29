// The threads that share the work of a step, as the OS layer gives them: a worker started on a
// stack of its own size with the signals that come from outside held back, so that Ctrl-C,
// Ctrl-Z and the like reach the calling thread (whose console holds them back while it draws),
// while the signals of a fault stay with the thread that faults; its join; and the waits between
// such threads on a shared word: a short spin with the processor's pause hint, then the
// kernel's wait until another thread changes the word and wakes its waiters.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace gt::platform {

// Starts body(arg) on a new thread with a stack of `stack_bytes`; false, with nothing started,
// when the system has no thread, stack or memory for it.
bool start_worker(void* (*body)(void*), void* arg, std::size_t stack_bytes, pthread_t* id) noexcept;
// Waits for a worker started so to return.
void join_worker(pthread_t id) noexcept;

// Returns the word's value once it differs from `seen` (read with acquire order).
uint64_t wait_for_change(const std::atomic<uint64_t>& word, uint64_t seen) noexcept;
// Returns once the word reads 0 (read with acquire order).
void wait_for_zero(const std::atomic<uint32_t>& word) noexcept;
// Wakes every thread that waits on the word; the word is changed before.
void wake_waiters(std::atomic<uint64_t>& word) noexcept;
void wake_waiters(std::atomic<uint32_t>& word) noexcept;

}  // namespace gt::platform
