// The processor counts as values: each count, or the failure of obtaining it (its class name and
// message), for the front end's processor-count lines.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "platform/cpu_count.h"
#include "runfacts/runfacts.h"
#include "text/run_error.h"

namespace gt::runfacts {
namespace {

CountReading failure(const std::exception& e) {
  CountReading reading;
  if (const auto* run_error = dynamic_cast<const text::RunError*>(&e)) {
    reading.failure_class = run_error->class_name();
    reading.failure_message = run_error->message();
  } else if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    const text::RunError oom = text::out_of_memory();
    reading.failure_class = oom.class_name();
    reading.failure_message = oom.message();
  } else {
    reading.failure_class = "Exception";
    reading.failure_message = e.what();
  }
  return reading;
}

template <typename Obtain>
CountReading reading_of(Obtain obtain) {
  try {
    CountReading reading;
    reading.count = obtain();
    reading.ok = true;
    return reading;
  } catch (const std::exception& e) {
    return failure(e);
  }
}

}  // namespace

CountReading logical_count() {
  return reading_of([] { return platform::TNumCPULib::GetLogicalCPUCount(); });
}

CountReading physical_count() {
  return reading_of([] { return platform::TNumCPULib::GetPhysicalCPUCount(); });
}

}  // namespace gt::runfacts
