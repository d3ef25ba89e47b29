// The system's local clock: the real-time clock broken down in the local time zone.
#include "platform/clock.h"

#include <time.h>

namespace gt::platform {
namespace {

struct Reading {
  tm local{};
  long milliseconds = 0;
};

Reading read_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Reading r;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &r.local);
  r.milliseconds = now.tv_nsec / 1000000L;
  return r;
}

class SystemClock : public Clock {
 public:
  LocalDate date() override {
    Reading r = read_clock();
    LocalDate d;
    d.year = static_cast<uint16_t>(r.local.tm_year + 1900);
    d.month = static_cast<uint16_t>(r.local.tm_mon + 1);
    d.day = static_cast<uint16_t>(r.local.tm_mday);
    d.weekday = static_cast<uint16_t>(r.local.tm_wday);
    return d;
  }

  LocalTime time() override {
    Reading r = read_clock();
    LocalTime t;
    t.hour = static_cast<uint16_t>(r.local.tm_hour);
    t.minute = static_cast<uint16_t>(r.local.tm_min);
    // A leap second (60) is shown as the last second of its minute.
    t.second = static_cast<uint16_t>(r.local.tm_sec > 59 ? 59 : r.local.tm_sec);
    t.hundredths = static_cast<uint16_t>(r.milliseconds / 10);
    return t;
  }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

}  // namespace gt::platform
