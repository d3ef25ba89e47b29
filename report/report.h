// The two report files of a run, written from the values they show: the print settings, the
// matrix as loaded and the solution. Neither draws on the screen.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "platform/file_identity.h"
#include "platform/progress.h"
#include "runfacts/runfacts.h"
#include "runstate/matrix.h"

namespace gt::report {

// What both reports show, and the file that neither may be written over.
struct ReportData {
  const runstate::Matrix& loaded;    // the augmented matrix as loaded: N rows of N + 1
  uint32_t N = 0;                    // number of equations and unknowns
  uint32_t SETNUMTOT = 0;            // field width of every matrix and solution value
  uint32_t SETNUMVIRG = 0;           // decimals of those values
  std::span<const long double> X;    // the solution, X[i] is unknown i + 1
  platform::FileIdentity data_file;  // the file the data came from
};

// The text report's run facts: the clock that its date line reads while it is written, and the
// elapsed solving time.
struct TextReportFacts {
  platform::Clock& clock;
  long double elapsed_seconds = 0.0L;
};

// Writes output.txt; `progress` hears of the matrix rows. Gives the calendar and clock fields
// that its date line read.
runfacts::ClockFields FILETXT(const ReportData& data, const TextReportFacts& facts,
                              platform::Progress& progress);
// Writes output.csv; `progress` hears of the matrix rows.
void FILEXLS(const ReportData& data, platform::Progress& progress);

// The memory that writing a report takes besides the run's arrays, for n equations whose values
// take at most `value_text` characters each; both saturate at UINT64_MAX.
// A row of values as one text and the file buffer that takes it, with the output buffers.
uint64_t row_text_bytes(uint32_t n, uint64_t value_text);
// The report file at most, where the working folder keeps its files in memory: every value a
// field of value_text characters and two more, each line its line end, the result lines'
// labels, the headings, banners and dates.
uint64_t report_file_bytes(uint32_t n, uint64_t value_text);

}  // namespace gt::report
