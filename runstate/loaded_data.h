// What a data file holds, as the load stage read it: the output kind, the print settings, the
// number of equations and the augmented matrix exactly as loaded, with the identity of the file
// it came from. The load returns it; from then on the run only reads it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "runstate/matrix.h"

namespace gt::runstate {

struct LoadedData {
  std::string SETOUTPUT;    // output kind, at most 3 characters
  uint32_t SETNUMTOT = 0;   // field width of printed matrix and solution values
  uint32_t SETNUMVIRG = 0;  // decimals of those values
  uint32_t N = 0;           // number of equations and unknowns
  // The augmented matrix as read, each value packed in its 10 bytes: N rows of N + 1, the
  // right-hand sides in column N. The gate, the solver's AB and the reports are made from it.
  PackedMatrix loaded_matrix;
  // The file the data came from: no report may be written over it.
  platform::FileIdentity data_file;
  // The threads that the run's shared work may use: those of the machine that the memory room
  // holds the stacks and buffers of, as the load found them (at least 1).
  uint32_t threads = 1;
};

// Bytes of the loaded matrix for n equations; saturates at UINT64_MAX.
inline uint64_t loaded_data_bytes(uint32_t n) { return PackedMatrix::bytes(n, uint64_t{n} + 1); }

}  // namespace gt::runstate
