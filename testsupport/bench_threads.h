// The thread counts at which the benchmarks measure shared work: 1, 2, 4, 8 and on by doubling
// while below the processors this process may use (platform::usable_processors, the count the
// program itself spreads over), then all of them. Always starts with 1; never repeats a count.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cpu_count.h"

namespace gt::testsupport {

inline std::vector<int64_t> bench_thread_counts() {
  const int64_t all = gt::platform::usable_processors();
  std::vector<int64_t> counts;
  for (int64_t t = 1; t < all; t *= 2) counts.push_back(t);
  counts.push_back(all);
  return counts;
}

}  // namespace gt::testsupport
