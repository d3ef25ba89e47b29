// The record of one run once its data is loaded: the data file's contents, read-only from the
// load to the end, and the working arrays: the block that holds first the gate's read-back
// coefficients T and then the solver's AB (rewritten in place), the solution X and the column
// order C. The console, the clock and the answers typed stay with the front end's steps; the
// clock readings travel as values.
// Invariant: besides the loaded matrix, one n x (n + 1) block of values is all the run holds;
// the gate and the solver take turns in it.
#pragma once

#include <cstdint>
#include <vector>

#include "runstate/loaded_data.h"
#include "runstate/matrix.h"

namespace gt::runstate {

// Thrown by a stage that ends the run in order (the determinant gate's two closing branches);
// the program unwinds and exits with `status`.
struct RunFinished {
  int status = 0;
};

class RunState {
 public:
  // Takes over what the load read and creates the working arrays as zeros: the block of n rows
  // of block_row_slots(n) slots, none of whose pages is touched yet, X and C of n each. Throws
  // std::bad_alloc when the memory is not there.
  explicit RunState(LoadedData data);

  const LoadedData& data() const { return data_; }
  uint32_t N() const { return data_.N; }
  const PackedMatrix& loaded_matrix() const { return data_.loaded_matrix; }

 private:
  LoadedData data_;  // before AB, which is made from it

 public:
  // The working block: n rows of block_row_slots(n) 16-byte slots, bytes to the kernels, which
  // keep 12-byte records in it. During the gate its first 12 * n * n bytes are T, n * n records
  // row-major (numeric/kernels/compact_detgen.h); once the gate is through, the solver builds AB
  // in it from the loaded matrix, a row of n + 1 records in each row of the block
  // (numeric/kernels/compact_solver.h), and works on it in place.
  Matrix AB;
  std::vector<long double> X;  // the solution, X[i] is unknown i + 1
  std::vector<long double> C;  // C[p]: the unknown whose column stands at position p
};

// The 16-byte slots of a row of the working block: n + 1 records of 12 bytes, rounded up to
// whole slots, the row of the solver's work block (kernels::solver_work_bytes).
uint32_t block_row_slots(uint32_t n);

// Bytes of the working arrays for n equations: the block of T and AB, X and C; saturates at
// UINT64_MAX.
uint64_t solving_arrays_bytes(uint32_t n);

// A yes/no answer means no only for "N" or "n".
inline bool answered_no(char answer) { return answer == 'N' || answer == 'n'; }

}  // namespace gt::runstate
