// The work pool (work_pool.h): persistent workers woken by a generation counter, the chunks of a
// run handed out through one atomic ticket, and the caller's floating-point environment, flags
// and exceptions carried to and from the workers. The threads and their waits are the OS
// layer's (platform/worker_threads.h).
#include "workpool/work_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/worker_threads.h"

namespace gt::workpool {

namespace {

// What one thread reports back from a run.
struct Outcome {
  int flags = 0;
  std::exception_ptr error;
  uint32_t error_chunk = 0;

  void fail(uint32_t chunk) {
    if (!error || chunk < error_chunk) {
      error = std::current_exception();
      error_chunk = chunk;
    }
  }
};

// The chunks of a run are handed out through one word: the run's number (24 bits), its number
// of chunks (20 bits) and the next chunk to hand out (20 bits).
constexpr uint32_t kMaxChunks = (1U << 20) - 1;

constexpr uint64_t ticket(uint64_t run, uint64_t chunks, uint64_t next) {
  return ((run & 0xFFFFFF) << 40) | (chunks << 20) | next;
}

class WorkPool {
 public:
  ~WorkPool() {
    {
      std::lock_guard<std::mutex> lock(run_mutex_);
      stop_.store(true, std::memory_order_relaxed);
      generation_.fetch_add(1, std::memory_order_release);
      platform::wake_waiters(generation_);
    }
    for (pthread_t t : workers_) platform::join_worker(t);
  }

  void run(uint32_t chunks, uint32_t threads, void (*call)(void*, uint32_t), void* context) {
    std::lock_guard<std::mutex> lock(run_mutex_);
    chunks = std::min(chunks, kMaxChunks);
    while (workers_.size() + 1 < threads && !spawn_failed_) {
      const uint32_t index = static_cast<uint32_t>(workers_.size());
      outcomes_.push_back(std::make_unique<Outcome>());
      const uint64_t seen = generation_.load(std::memory_order_relaxed);
      if (!spawn(index, seen)) {
        // No more threads to be had: the chunks go to the threads there are.
        outcomes_.pop_back();
        spawn_failed_ = true;
      }
    }
    call_ = call;
    context_ = context;
    // Only the first threads - 1 workers take part: those started for a larger run before stay
    // out of this one, so that a call runs on the threads it was given.
    taking_ = threads - 1;
    std::fegetenv(&env_);
    for (auto& o : outcomes_) *o = Outcome{};
    const uint64_t run = generation_.load(std::memory_order_relaxed) + 1;
    ticket_.store(ticket(run, chunks, 0), std::memory_order_release);
    generation_.store(run, std::memory_order_release);
    platform::wake_waiters(generation_);

    Outcome mine;
    uint32_t chunk = 0;
    while (grab(run, chunk)) {
      try {
        call(context, chunk);
      } catch (...) {
        mine.fail(chunk);
      }
    }
    platform::wait_for_zero(in_flight_);
    int flags = 0;
    for (auto& o : outcomes_) {
      flags |= o->flags;
      if (o->error && (!mine.error || o->error_chunk < mine.error_chunk)) {
        mine.error = o->error;
        mine.error_chunk = o->error_chunk;
      }
    }
    if (flags != 0) std::feraiseexcept(flags);
    if (mine.error) std::rethrow_exception(mine.error);
  }

 private:
  struct Start {
    WorkPool* pool;
    uint32_t index;
    uint64_t seen;
  };

  static void* start(void* arg) {
    const Start s = *static_cast<Start*>(arg);
    delete static_cast<Start*>(arg);
    s.pool->work(s.index, s.seen);
    return nullptr;
  }

  // Starts worker `index` on a stack of kWorkerStackBytes; false when the system has no thread,
  // stack or memory for it.
  bool spawn(uint32_t index, uint64_t seen) {
    workers_.reserve(workers_.size() + 1);
    Start* s = new (std::nothrow) Start{this, index, seen};
    if (s == nullptr) return false;
    pthread_t id{};
    // The worker starts with the signals that come from outside held back, so that they reach
    // the calling thread.
    if (!platform::start_worker(&WorkPool::start, s, kWorkerStackBytes, &id)) {
      delete s;
      return false;
    }
    workers_.push_back(id);
    return true;
  }

  // Takes the next chunk of run `run`, if any is left.
  bool grab(uint64_t run, uint32_t& chunk) {
    uint64_t word = ticket_.load(std::memory_order_acquire);
    for (;;) {
      const uint64_t next = word & 0xFFFFF;
      const uint64_t chunks = (word >> 20) & 0xFFFFF;
      if ((word >> 40) != (run & 0xFFFFFF) || next >= chunks) return false;
      if (ticket_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire)) {
        chunk = static_cast<uint32_t>(next);
        return true;
      }
    }
  }

  void work(uint32_t index, uint64_t seen) {
    for (;;) {
      const uint64_t now = platform::wait_for_change(generation_, seen);
      seen = now;
      if (stop_.load(std::memory_order_relaxed)) return;
      if (index >= taking_) continue;
      // Registered before taking a chunk, so that the caller waits for every chunk taken.
      in_flight_.fetch_add(1, std::memory_order_acq_rel);
      uint32_t chunk = 0;
      bool started = false;
      Outcome* out = nullptr;
      while (grab(now, chunk)) {
        if (!started) {
          started = true;
          out = outcomes_[index].get();
          std::fesetenv(&env_);
          std::feclearexcept(FE_ALL_EXCEPT);
        }
        try {
          call_(context_, chunk);
        } catch (...) {
          out->fail(chunk);
        }
      }
      if (started) out->flags = std::fetestexcept(FE_ALL_EXCEPT);
      if (in_flight_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        platform::wake_waiters(in_flight_);
      }
    }
  }

  std::mutex run_mutex_;
  std::vector<pthread_t> workers_;
  std::vector<std::unique_ptr<Outcome>> outcomes_;  // one per worker
  std::atomic<uint64_t> generation_{0};
  std::atomic<uint64_t> ticket_{0};
  std::atomic<uint32_t> in_flight_{0};
  std::atomic<bool> stop_{false};
  bool spawn_failed_ = false;
  void (*call_)(void*, uint32_t) = nullptr;
  void* context_ = nullptr;
  uint32_t taking_ = 0;  // the workers, from index 0, that take chunks of the current run
  std::fenv_t env_{};
};

WorkPool& pool() {
  static WorkPool instance;
  return instance;
}

}  // namespace

uint64_t worker_memory_bytes() {
  // The stack, its guard page, the thread's own descriptor and storage, rounded up.
  return kWorkerStackBytes + (uint64_t{64} << 10);
}

void run_chunks_impl(uint32_t chunks, uint32_t threads, void (*call)(void*, uint32_t),
                     void* context) {
  pool().run(chunks, threads, call, context);
}

}  // namespace gt::workpool
