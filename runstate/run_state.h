// The record of one run once its data is loaded: the data file's contents, read-only from the
// load to the end, and the arrays of the solving, which RICERCA_SOLUZIONE alone writes: AB
// (rewritten in place), the solution X and the column order C. The console, the clock and the
// answers typed stay with the front end's steps; the clock readings travel as values.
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
  // Takes over what the load read and creates the solving's arrays: AB as a copy of the loaded
  // matrix, X and C as n zeros each. Throws std::bad_alloc when the memory is not there.
  explicit RunState(LoadedData data);

  const LoadedData& data() const { return data_; }
  uint32_t N() const { return data_.N; }
  const Matrix& loaded_matrix() const { return data_.loaded_matrix; }

 private:
  LoadedData data_;  // before AB, which is made from it

 public:
  // AB: n rows of n + 1, the right-hand sides in column n; the solver works on it in place.
  Matrix AB;
  std::vector<long double> X;  // the solution, X[i] is unknown i + 1
  std::vector<long double> C;  // C[p]: the unknown whose column stands at position p

  // The staging copy A of the gate: element (r, c) of the coefficient matrix. A has no storage
  // of its own (a further matrix would break the memory budget): it is the coefficient block of
  // the loaded matrix, which holds AB's values from the load until the solver starts.
  long double A(uint32_t r, uint32_t c) const { return data_.loaded_matrix.at(r, c); }
  // Makes sure that A holds AB's n x n coefficients bit for bit, as the gate's copy would; throws
  // std::logic_error otherwise (the gate was moved after the solver). Cheaper than the copy it
  // stands for.
  void check_staging_copy(uint32_t n) const;
};

// Bytes of the solving's arrays for n equations: AB, X and C; saturates at UINT64_MAX.
uint64_t solving_arrays_bytes(uint32_t n);

// A yes/no answer means no only for "N" or "n".
inline bool answered_no(char answer) { return answer == 'N' || answer == 'n'; }

}  // namespace gt::runstate
