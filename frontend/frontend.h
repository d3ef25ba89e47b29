// The console front end: the load stage and the main sequence of a run.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/console.h"
#include "runstate/loaded_data.h"

namespace gt::frontend {

// Largest width or number of decimals the text forms take, and the largest number of equations:
// the largest signed 32-bit order, which the determinant's kernels take.
constexpr uint32_t kMaxPrintSetting = 32767;
constexpr uint32_t kMaxEquations = INT32_MAX;

// The load stage: its heading, the data-file dialogue (data_file.h), the reading of the file's
// contents and the completion lines; clears the screen. Gives what the file holds.
runstate::LoadedData LETTURA_DATI(platform::Console& con);

// The whole run on `con`, from the banner to the closing prompt, with `clock` for the execution
// clock and the date lines. Ends by returning (status 0), by RunFinished from the determinant
// gate, or by RunError.
void run_program(platform::Console& con, platform::Clock& clock);

}  // namespace gt::frontend
