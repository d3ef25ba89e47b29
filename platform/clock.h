// The local calendar and clock; each call reads the system's local time anew.
#pragma once

#include <cstdint>

namespace gt::platform {

struct LocalDate {
  uint16_t year = 0, month = 0, day = 0;
  uint16_t weekday = 0;  // 0 = Sunday .. 6 = Saturday
};

struct LocalTime {
  uint16_t hour = 0, minute = 0, second = 0;
  uint16_t hundredths = 0;  // milliseconds / 10
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDate date() = 0;
  virtual LocalTime time() = 0;
};

// The system's local clock.
Clock& system_clock();

}  // namespace gt::platform
