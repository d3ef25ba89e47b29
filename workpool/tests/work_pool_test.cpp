// The work pool: every chunk runs once, the floating-point flags and rounding of the workers
// reach the caller, and an exception of the lowest chunk is the one the caller sees.
#include "workpool/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "testsupport/bits.h"

namespace gt::workpool {
namespace {

using testsupport::bits;

// Chunk 0 waits until chunk 1 has started, so the two always run on different threads, one of
// them a worker, whichever thread takes which.
struct TwoThreads {
  std::atomic<bool> second_started{false};
  void wait_for_second() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!second_started.load() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
    ASSERT_TRUE(second_started.load());
  }
};

long double third() {
  volatile long double one = 1.0L;
  return one / 3.0L;
}

TEST(WorkPool, FlagsOfEveryThreadReachTheCallerAndWorkersRoundLikeIt) {
  TwoThreads sync;
  long double results[2] = {0, 0};
  std::feclearexcept(FE_ALL_EXCEPT);
  const int saved = std::fegetround();
  std::fesetround(FE_DOWNWARD);
  run_chunks(2, 2, [&](uint32_t chunk) {
    volatile long double big = 1e4000L, zero = 0.0L;
    if (chunk == 0) {
      sync.wait_for_second();
      big = big * big;  // overflow
    } else {
      sync.second_started = true;
      big = 1.0L / zero;  // division by zero
    }
    results[chunk] = third();
  });
  const int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO);
  const long double downward = third();
  std::fesetround(saved);
  EXPECT_EQ(raised, FE_OVERFLOW | FE_DIVBYZERO);
  EXPECT_EQ(bits(results[0]), bits(downward));
  EXPECT_EQ(bits(results[1]), bits(downward));
  const long double nearest = third();
  EXPECT_NE(bits(downward), bits(nearest));
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(WorkPool, ExceptionOfTheLowestChunkReachesTheCaller) {
  TwoThreads sync;
  try {
    run_chunks(2, 2, [&](uint32_t chunk) {
      if (chunk == 0) {
        sync.wait_for_second();
        throw std::runtime_error("chunk 0");
      }
      sync.second_started = true;
      throw std::runtime_error("chunk 1");
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chunk 0");
  }
}

TEST(WorkPool, EveryChunkRunsOnce) {
  std::atomic<int> count[100] = {};
  for (int run = 0; run < 50; ++run) {
    run_chunks(100, 3, [&](uint32_t chunk) { count[chunk].fetch_add(1); });
  }
  for (auto& c : count) EXPECT_EQ(c.load(), 50);
}

// A call given two threads after one given eight used to run on all eight: the workers started
// for the larger call kept taking chunks of every later one.
TEST(WorkPool, WorkersOfAnEarlierLargerCallStayOutOfASmallerOne) {
  run_chunks(64, 8, [](uint32_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
  for (uint32_t threads : {2U, 3U}) {
    std::mutex mutex;
    std::set<std::thread::id> seen;
    run_chunks(64, threads, [&](uint32_t) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_LE(seen.size(), threads);
    EXPECT_GE(seen.size(), 1U);
  }
}

}  // namespace
}  // namespace gt::workpool
