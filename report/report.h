// The two report files of a run.
#pragma once

#include "runstate/run_state.h"

namespace gt::report {

void FILETXT(runstate::RunState& run);  // writes output.txt
void FILEXLS(runstate::RunState& run);  // writes output.csv

}  // namespace gt::report
