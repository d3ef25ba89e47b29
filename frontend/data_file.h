// The load stage's two halves: the data-file dialogue, which asks on the console for a name
// until a file opens, and the reading of the opened file's contents, which needs no console.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/progress.h"
#include "runstate/loaded_data.h"
#include "text/source.h"

namespace gt::frontend {

// The dialogue's outcome: the name as typed (at most 50 characters) and the file it opened.
struct ChosenDataFile {
  std::string FILE_INPUT;
  std::unique_ptr<platform::InputFile> file;
};

// Asks for the data file's name until a file opens, with the messages of an empty name and of
// a name that opens no regular file. The end of the console's input throws "Read past end of
// file": without further input the dialogue could only repeat itself.
ChosenDataFile ask_data_file(platform::Console& con);

// Reads the data file's contents: the output kind, the print settings, n and the n rows of
// n + 1 values, then closes the file. The memory for n is checked before the matrix is
// created, and again once the values are in (the widest value decides the report's lines);
// a run that does not fit throws "Out of memory", and the kernels' threads are capped to what
// fits. `progress` (may be null) hears of the matrix rows. A malformed number, a count out of
// range or a file that ends too early throws RunError.
runstate::LoadedData read_data_file(platform::InputFile& file, platform::Progress* progress);

// Reads the n rows of n + 1 values into `values`, row by row, each with the reading rules of a
// real, shared between the kernels' threads (the first fault in file order is the one
// reported); gives the largest finite magnitude among them (0 when there is none).
long double read_values(text::Source& in, long double* values, uint32_t n,
                        platform::Progress* progress);

}  // namespace gt::frontend
