// The two report files of a run, written from the values they show: the print settings, the
// matrix as loaded and the solution. Neither draws on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "numeric/text_sharing.h"
#include "platform/clock.h"
#include "platform/file_identity.h"
#include "platform/progress.h"
#include "runfacts/runfacts.h"
#include "runstate/loaded_data.h"

namespace gt::report {

// The text report's run facts: the clock that its date line reads while it is written, and the
// elapsed solving time.
struct TextReportFacts {
  platform::Clock& clock;
  long double elapsed_seconds = 0.0L;
};

// Both reports show what the data file held (`data`: the print settings, N and the matrix as
// loaded) and the solution X (X[i] is unknown i + 1), and neither is written over the data file.

// The matrix rows are formatted on data.threads threads, in rounds of at most `block_bytes` of
// text a thread (tests force small rounds), and written in order: the file gets the same bytes
// and the same writes at every thread count. The rounds' text is the memory that
// numeric::text_buffer_bytes() states for those threads.

// Writes output.txt; `progress` hears of the matrix rows. Gives the calendar and clock fields
// that its date line read.
runfacts::ClockFields FILETXT(const runstate::LoadedData& data, std::span<const long double> X,
                              const TextReportFacts& facts, platform::Progress& progress,
                              std::size_t block_bytes = numeric::kTextBlockBytes);
// Writes output.csv; `progress` hears of the matrix rows.
void FILEXLS(const runstate::LoadedData& data, std::span<const long double> X,
             platform::Progress& progress, std::size_t block_bytes = numeric::kTextBlockBytes);

// The memory that writing a report takes besides the run's arrays, for n equations whose values
// take at most `value_text` characters each; both saturate at UINT64_MAX.
// A row of values as one text and the file buffer that takes it, with the output buffers.
uint64_t row_text_bytes(uint32_t n, uint64_t value_text);
// The report file at most, where the working folder keeps its files in memory: every value a
// field of value_text characters and two more, each line its line end, the result lines'
// labels, the headings, banners and dates.
uint64_t report_file_bytes(uint32_t n, uint64_t value_text);

}  // namespace gt::report
