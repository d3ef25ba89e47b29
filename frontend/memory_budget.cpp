// The memory budget: the peak of each stage of a run, in bytes, from what each stage states it
// takes for n, the print settings and the working folder, and the threads that the rooms under
// the limits admit.
#include "frontend/memory_budget.h"

#include <algorithm>
#include <string>

#include "frontend/screens.h"
#include "numeric/stages.h"
#include "numeric/text_sharing.h"
#include "report/report.h"
#include "runstate/loaded_data.h"
#include "runstate/run_state.h"
#include "text/text.h"
#include "workpool/work_pool.h"

namespace gt::frontend {
namespace {

using wide = unsigned __int128;

// The longest text of a value that never gives way to the exponential form.
constexpr uint64_t kMaxValueText = 255;

uint64_t saturate(wide bytes) {
  return bytes > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

// The loaded matrix, the working block (T, then AB), X and C: alive from the load to the end.
wide lasting_arrays(uint32_t n) {
  return wide{runstate::loaded_data_bytes(n)} + runstate::solving_arrays_bytes(n);
}

// The lines of the later screens and reports: the echo of the input data, or a report's rows.
wide row_texts(const RunShape& shape) {
  return std::max(screens::echo_bytes(shape.n, shape.value_text),
                  report::row_text_bytes(shape.n, shape.value_text));
}

// The workers' stacks, and the text buffers that the load and the scratch round trip share
// between the threads.
wide threads_need(uint32_t threads) {
  const wide workers = threads > 1 ? wide{threads - 1} * workpool::worker_memory_bytes() : 0;
  return workers + numeric::text_buffer_bytes(threads);
}

}  // namespace

uint64_t peak_memory_bytes(uint32_t n) {
  const numeric::GateMemory gate = numeric::gate_memory(n);
  return saturate(lasting_arrays(n) + gate.factorisation);
}

uint64_t mapped_need(const RunShape& shape, uint32_t threads) {
  // The gate holds detgen's work storage besides, T being in the working block; later the echo
  // and a report hold their lines.
  const wide gate = peak_memory_bytes(shape.n);
  const wide later = lasting_arrays(shape.n) + row_texts(shape);
  return saturate(std::max(gate, later) + threads_need(threads) + kProgramMargin);
}

uint64_t resident_need(const RunShape& shape, uint32_t threads) {
  const numeric::GateMemory memory = numeric::gate_memory(shape.n);
  // The scratch file lives while T fills, and is gone before detgen starts.
  const wide scratch = shape.folder_in_memory ? memory.scratch_text : 0;
  const wide gate = lasting_arrays(shape.n) + std::max<wide>(memory.factorisation, scratch);
  // A new report and the older one that it replaces both exist until the replacement.
  const wide reports =
      shape.folder_in_memory && shape.writes_report
          ? wide{report::report_file_bytes(shape.n, shape.value_text)} + shape.old_report
          : 0;
  const wide later = lasting_arrays(shape.n) + row_texts(shape) + reports;
  return saturate(std::max(gate, later) + threads_need(threads) + kProgramMargin);
}

uint32_t threads_that_fit(const RunShape& shape, uint32_t wanted,
                          const platform::MemoryRoom& room) {
  for (uint32_t threads = std::max<uint32_t>(wanted, 1); threads >= 1; --threads) {
    const uint64_t mapped = mapped_need(shape, threads);
    if (mapped <= room.address_space && mapped <= room.data &&
        resident_need(shape, threads) <= room.resident) {
      return threads;
    }
  }
  return 0;
}

uint64_t longest_value_text(uint32_t width, uint32_t decimals, long double largest) {
  // The largest magnitude has the most integer digits; a sign may come before any value, and an
  // infinity or a NaN takes four characters. Beyond kMaxValueText the text gives way to the
  // exponential form, which is shorter.
  const std::string text = text::fixed_form(largest, 0, static_cast<int32_t>(decimals));
  const bool gave_way = text.find('E') != std::string::npos;
  const uint64_t longest =
      gave_way ? kMaxValueText
               : std::min<uint64_t>(std::max<uint64_t>(text.size() + 1, 4), kMaxValueText);
  return std::max<uint64_t>(width, longest);
}

}  // namespace gt::frontend
