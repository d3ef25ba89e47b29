// The two report files of a run.
#pragma once

#include "frontend/run_state.h"

namespace gt {

void FILETXT(RunState& run);  // writes output.txt
void FILEXLS(RunState& run);  // writes output.csv

}  // namespace gt
