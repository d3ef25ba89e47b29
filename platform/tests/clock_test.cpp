// The system clock: its fields are the local calendar and time.
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

namespace gt::platform {
namespace {

// The fields against the C library's broken-down time of a reading just before or just after.
TEST(SystemClock, FieldsAreTheLocalCalendarAndTime) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Rome", 1);
  tzset();
  for (int attempt = 0; attempt < 3; ++attempt) {
    // time() may read a coarser clock than the one the readings use: compare with the same one.
    timespec ts_before{}, ts_after{};
    clock_gettime(CLOCK_REALTIME, &ts_before);
    LocalDate d = system_clock().date();
    LocalTime t = system_clock().time();
    clock_gettime(CLOCK_REALTIME, &ts_after);
    time_t before = ts_before.tv_sec, after = ts_after.tv_sec;
    if (before != after) continue;  // a second boundary between the readings: read again
    tm local{};
    localtime_r(&before, &local);
    EXPECT_EQ(d.year, local.tm_year + 1900);
    EXPECT_EQ(d.month, local.tm_mon + 1);
    EXPECT_EQ(d.day, local.tm_mday);
    EXPECT_EQ(d.weekday, local.tm_wday);
    EXPECT_EQ(t.hour, local.tm_hour);
    EXPECT_EQ(t.minute, local.tm_min);
    EXPECT_EQ(t.second, local.tm_sec);
    EXPECT_LE(t.hundredths, 99);
    if (old) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    return;
  }
  FAIL() << "the clock never stood still within one second";
}

}  // namespace
}  // namespace gt::platform
