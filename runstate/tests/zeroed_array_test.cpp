// Lazily zeroed storage: zeros without touched pages, and copies that own their values.
#include "runstate/zeroed_array.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/allocator.h"

namespace gt::runstate {
namespace {

// Resident pages of this process, in bytes (the second field of /proc/self/statm).
uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Regression: the matrices were filled with zeros when created, so a data file that claimed a
// large n took all of that memory before its first value was read.
TEST(ZeroedArray, ZerosTakeNoMemoryUntilWritten) {
  if (std::getenv("GT_SANITIZED") != nullptr) GTEST_SKIP() << "sanitizers map shadow memory";
  platform::settle_allocator();
  const std::size_t count = std::size_t{1} << 24;  // 256 MiB of extended reals
  const uint64_t before = resident_bytes();
  ZeroedArray<long double> a(count);
  a[0] = 1.0L;
  a[count - 1] = 2.0L;
  const uint64_t after = resident_bytes();
  EXPECT_LT(after, before + (uint64_t{16} << 20)) << before << " -> " << after;
  EXPECT_EQ(a[1], 0.0L);
  EXPECT_EQ(a[count / 2], 0.0L);
  EXPECT_EQ(a.size(), count);
}

TEST(ZeroedArray, CopiesOwnTheirValuesAndMovesLeaveEmpty) {
  ZeroedArray<long double> a(3);
  EXPECT_TRUE(a == (std::vector<long double>{0, 0, 0}));
  a[1] = 5.0L;
  ZeroedArray<long double> b = a;
  b[1] = 6.0L;
  EXPECT_TRUE(a == (std::vector<long double>{0, 5, 0}));
  EXPECT_TRUE(b == (std::vector<long double>{0, 6, 0}));
  EXPECT_FALSE(b == (std::vector<long double>{0, 6}));
  ZeroedArray<long double> c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_TRUE(c == (std::vector<long double>{0, 6, 0}));
  c = std::vector<long double>{7, 8};
  EXPECT_TRUE(c == (std::vector<long double>{7, 8}));
  a = c;
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], 8.0L);
}

}  // namespace
}  // namespace gt::runstate
