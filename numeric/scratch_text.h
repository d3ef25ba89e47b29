// The text of the determinant gate's scratch file, written straight into a file's buffer.
#pragma once

#include <cstdint>

#include "frontend/run_state.h"
#include "platform/files.h"

namespace gt {

// Writes n and a line end, then the n x n staging copy run.A row by row, each value in the
// default form followed by one blank, with no line end after the last. The text goes out in
// buffer-sized pieces as it grows.
void write_scratch_text(platform::OutputFile& out, RunState& run, uint32_t n);

}  // namespace gt
