// The processor-count lines: the logical and the physical count, or the failure of obtaining one
// in its place.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "platform/cpu_count.h"
#include "runfacts/runfacts.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::runfacts {
namespace {

// The failure line of the processor counts: "<class>: <message>".
std::string failure_line(const std::exception& e) {
  if (const auto* run_error = dynamic_cast<const text::RunError*>(&e)) {
    return run_error->class_name() + ": " + run_error->message();
  }
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    const text::RunError oom = text::out_of_memory();
    return oom.class_name() + ": " + oom.message();
  }
  return std::string("Exception: ") + e.what();
}

}  // namespace

void NUMCPU(runstate::RunState& run) {
  platform::Console& con = *run.console;
  // Only obtaining a count is guarded: a failed console write must still end the run.
  uint32_t count = 0;
  try {
    count = platform::TNumCPULib::GetLogicalCPUCount();
  } catch (const std::exception& e) {
    con.write_line(failure_line(e));
    return;
  }
  con.write_line(" - CPU logiche utilizzate: " + text::count_text(count));
  try {
    count = platform::TNumCPULib::GetPhysicalCPUCount();
  } catch (const std::exception& e) {
    con.write_line(failure_line(e));
    return;
  }
  con.write_line(" - CPU fisiche utilizzate: " + text::count_text(count));
}

}  // namespace gt::runfacts
