// The load stage's two halves: the data-file dialogue, which asks on the console for a name
// until a file opens, and the reading of the opened file's contents, which needs no console.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "extended/extended.h"
#include "platform/console.h"
#include "platform/input_file.h"
#include "platform/memory_limit.h"
#include "platform/progress.h"
#include "runstate/loaded_data.h"
#include "text/source.h"

namespace gt::frontend {

// The dialogue's outcome: the name as typed (at most 50 characters), the file it opened, and
// the memory room read right before that open.
struct ChosenDataFile {
  std::string FILE_INPUT;
  std::unique_ptr<platform::InputFile> file;
  platform::MemoryRoom room;
};

// Asks for the data file's name until a file opens, with the messages of an empty name and of
// a name that opens no regular file. The end of the console's input throws "Read past end of
// file": without further input the dialogue could only repeat itself. The memory room is read
// before each open, so that the data file never holds the descriptor its sources need; a source
// that cannot be read throws its I/O error.
ChosenDataFile ask_data_file(platform::Console& con);

// Reads the data file's contents: the output kind, the print settings, n and the n rows of
// n + 1 values, then closes the file. The memory for n is checked before the matrix is
// created, and again once the values are in (the widest value decides the report's lines),
// against `room`, the rooms of the start of the load; a run that does not fit throws "Out of
// memory". The data's `threads` are the machine's that fit (numeric::machine_threads(), fewer
// where the room holds fewer). `progress` (may be null) hears of the matrix rows. A malformed
// number, a count out of range or a file that ends too early throws RunError.
runstate::LoadedData read_data_file(platform::InputFile& file, const platform::MemoryRoom& room,
                                    platform::Progress* progress);

// Reads the n rows of n + 1 values into `values`, row by row, each with the reading rules of a
// real, shared between `threads` threads (the first fault in file order is the one reported);
// gives the largest finite magnitude among them (0 when there is none).
long double read_matrix_values(text::Source& in, extended::Packed* values, uint32_t n,
                               uint32_t threads, platform::Progress* progress);

}  // namespace gt::frontend
