// The main sequence of a run: banner, load, determinant gate, echo, solving under the clock,
// output dispatch, run facts and the closing prompt. The data file's contents and the solving's
// arrays live in the run's record; the answers typed and the clock readings are the sequence's
// own values.
#include <memory>
#include <string>

#include "frontend/frontend.h"
#include "frontend/screens.h"
#include "frontend/steps.h"
#include "numeric/finite_check.h"
#include "numeric/stages.h"
#include "platform/progress.h"
#include "report/report.h"
#include "runfacts/runfacts.h"
#include "runstate/run_state.h"

namespace gt::frontend {
namespace {

using platform::Console;

// Solves the system under the execution clock; gives the elapsed seconds.
long double solving(Console& con, platform::Clock& clock, runstate::RunState& run) {
  // Infinities and NaNs among the loaded values have no meaning for the elimination.
  numeric::check_finite(run.loaded_matrix(), run.data().threads);
  screens::solving_notice(con);
  // The notice must be on the screen while the solving runs, and the clock must not time it.
  con.flush();
  const long double STARTOROLOGIO = runfacts::INIZIO_OROLOGIO(clock).seconds;
  con.write_line();
  {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    numeric::RICERCA_SOLUZIONE(run, progress.get());
  }
  const long double STOPOROLOGIO = FINE_OROLOGIO(con, clock, STARTOROLOGIO).seconds;
  screens::wait_for_results(con);
  return runfacts::elapsed_seconds(STARTOROLOGIO, STOPOROLOGIO);
}

void output(Console& con, platform::Clock& clock, const runstate::RunState& run,
            long double elapsed) {
  const runstate::LoadedData& data = run.data();
  const std::string& kind = data.SETOUTPUT;
  if (kind == "TXT" || kind == "txt") {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    report::FILETXT(data, run.X, {clock, elapsed}, *progress);
  } else if (kind == "XLS" || kind == "xls") {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    report::FILEXLS(data, run.X, *progress);
  } else {
    if (kind != "VGA" && kind != "vga") screens::unknown_output_kind(con);
    screens::results(con, run.X, data.N, screens::print_settings(data));
  }
}

void run_facts_and_close(Console& con, platform::Clock& clock) {
  screens::run_facts_heading(con);
  NUMCPU(con);
  DATETIME(con, clock);
  screens::closing(con);
}

}  // namespace

void run_program(Console& con, platform::Clock& clock) {
  screens::banner(con);
  // The gate and then the solver work in the run's working block; the loaded matrix stays as
  // read, for the gate, AB and the reports.
  runstate::RunState run(LETTURA_DATI(con));
  DETA(con, run.data(), run.AB);
  screens::input_data(con, run.loaded_matrix(), run.N(), screens::print_settings(run.data()));
  const long double elapsed = solving(con, clock, run);
  output(con, clock, run, elapsed);
  run_facts_and_close(con, clock);
}

}  // namespace gt::frontend
