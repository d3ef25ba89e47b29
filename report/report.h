// The two report files of a run, written from the values they show: the print settings, the
// matrix as loaded and the solution. Neither draws on the screen.
#pragma once

#include <cstdint>
#include <span>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "runstate/run_state.h"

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

// The text report's run facts: the clock that its date line reads while it is written, the
// calendar and clock fields that keep those readings afterwards, and the elapsed solving time.
struct TextReportFacts {
  platform::Clock& clock;
  runstate::ClockFields& fields;
  long double elapsed_seconds = 0.0L;
};

// Writes output.txt; `progress` hears of the matrix rows.
void FILETXT(const ReportData& data, const TextReportFacts& facts, platform::Progress& progress);
// Writes output.csv; `progress` hears of the matrix rows.
void FILEXLS(const ReportData& data, platform::Progress& progress);

}  // namespace gt::report
