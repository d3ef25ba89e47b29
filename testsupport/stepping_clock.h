// A scripted local clock for tests of the run facts and the reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace gt::testsupport {

struct Moment {
  platform::LocalDate date;
  platform::LocalTime time;
};

// The moment h:m:s and cs hundredths on one fixed day (Tuesday 9 March 2021), for tests of the
// execution clock, which reads only the time.
inline Moment at(uint16_t h, uint16_t m, uint16_t s, uint16_t cs) {
  return {{2021, 3, 9, 2}, {h, m, s, cs}};
}

// A clock that moves on by one reading at every call, date or time alike, so that a test can
// tell which was read first and how often; the last moment repeats. Calls are logged as "D"/"T".
class SteppingClock : public platform::Clock {
 public:
  explicit SteppingClock(std::vector<Moment> moments) : moments_(std::move(moments)) {}
  platform::LocalDate date() override {
    calls += 'D';
    return next().date;
  }
  platform::LocalTime time() override {
    calls += 'T';
    return next().time;
  }
  std::string calls;

 private:
  const Moment& next() {
    const Moment& m = moments_[index_];
    if (index_ + 1 < moments_.size()) ++index_;
    return m;
  }
  std::vector<Moment> moments_;
  std::size_t index_ = 0;
};

}  // namespace gt::testsupport
