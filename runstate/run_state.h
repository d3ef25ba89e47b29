// The state that the stages of a run share: what the load stage reads from the data file, the
// matrices and vectors of the solving, the answers typed on the console and the clock readings.
// One RunState lives from the start of the run to its end; every stage receives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "runstate/matrix.h"

namespace gt::runstate {

// Thrown by a stage that ends the run in order (the determinant gate's two closing branches);
// the program unwinds and exits with `status`.
struct RunFinished {
  int status = 0;
};

// The calendar and clock fields of the last readings, overwritten by every reading: the clock
// around the solving, the text report's date line and the date line of the last screen.
struct ClockFields {
  uint16_t ANNO = 0, MESE = 0, GIORNO = 0, GIORNO_SETTIMANA = 0;
  uint16_t ORA = 0, MINUTI = 0, SECONDI = 0, CENT_SECONDI = 0;
};

struct RunState {
  platform::Console* console = nullptr;  // every stage writes and reads here

  // The report of a long piece of work's progress on the console; one that shows nothing for
  // a stage run without a console (in tests).
  std::unique_ptr<platform::Progress> begin_progress() const {
    if (console == nullptr) return std::make_unique<platform::NoProgress>();
    return console->begin_progress();
  }
  platform::Clock* clock = nullptr;  // local calendar and clock of the run facts

  // Data-file dialogue.
  std::string FILE_INPUT;  // the name as typed, at most 50 characters
  bool FILEOK = false;
  // The file the data came from: no report may be written over it.
  platform::FileIdentity data_file;

  // Settings and size from the data file.
  std::string SETOUTPUT;    // output kind, at most 3 characters
  uint32_t SETNUMTOT = 0;   // field width of printed matrix and solution values
  uint32_t SETNUMVIRG = 0;  // decimals of those values
  uint32_t N = 0;           // number of equations and unknowns

  // AB: n rows of n + 1, the right-hand sides in column n; the solver works on it in place.
  Matrix AB;
  // The augmented matrix exactly as loaded, set aside before solving for the reports. Its
  // coefficient columns also serve as the determinant gate's staging copy A (see A()).
  Matrix loaded_matrix;
  std::vector<long double> X;  // the solution, X[i] is unknown i + 1
  std::vector<long double> C;  // C[p]: the unknown whose column stands at position p

  char RISPOSTA = 0;  // the last yes/no answer

  // Execution clock: seconds since midnight at the start and the stop of the solving.
  long double STARTOROLOGIO = 0.0L;
  long double STOPOROLOGIO = 0.0L;
  ClockFields fields;

  // The staging copy A of the gate: element (r, c) of the coefficient matrix. A has no storage
  // of its own (a fifth matrix would break the memory budget): it is the coefficient block of
  // loaded_matrix, which holds AB's values only from the setting aside until the solver starts.
  long double A(uint32_t r, uint32_t c) const { return loaded_matrix.at(r, c); }
  // Makes sure that A holds AB's n x n coefficients bit for bit, as the gate's copy would; throws
  // std::logic_error otherwise (the gate was moved after the solver, or the setting aside was
  // dropped). Cheaper than the copy it stands for.
  void check_staging_copy(uint32_t n) const;
};

// A yes/no answer means no only for "N" or "n".
inline bool answered_no(char answer) { return answer == 'N' || answer == 'n'; }

}  // namespace gt::runstate
