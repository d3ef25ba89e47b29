// The main sequence of a run: banner, load, determinant gate, echo, solving under the clock,
// output dispatch, run facts and the closing prompt.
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

namespace gt::frontend {
namespace {

using platform::Console;

screens::PrintSettings print_settings(const runstate::RunState& run) {
  return {run.SETNUMTOT, run.SETNUMVIRG};
}

void solving(runstate::RunState& run) {
  Console& con = *run.console;
  // Infinities and NaNs among the loaded values have no meaning for the elimination.
  numeric::check_finite(run.AB);
  screens::solving_notice(con);
  // The notice must be on the screen while the solving runs, and the clock must not time it.
  con.flush();
  runfacts::INIZIO_OROLOGIO(run);
  con.write_line();
  numeric::RICERCA_SOLUZIONE(run);
  FINE_OROLOGIO(run);
  screens::wait_for_results(con);
}

void output(runstate::RunState& run) {
  const std::string& kind = run.SETOUTPUT;
  Console& con = *run.console;
  const report::ReportData data{run.loaded_matrix, run.N, run.SETNUMTOT,
                                run.SETNUMVIRG,    run.X, run.data_file};
  if (kind == "TXT" || kind == "txt") {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    report::FILETXT(data, {*run.clock, run.fields, runfacts::elapsed_seconds(run)}, *progress);
  } else if (kind == "XLS" || kind == "xls") {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    report::FILEXLS(data, *progress);
  } else {
    if (kind != "VGA" && kind != "vga") screens::unknown_output_kind(con);
    screens::results(con, run.X, run.N, print_settings(run));
  }
}

void run_facts_and_close(runstate::RunState& run) {
  Console& con = *run.console;
  screens::run_facts_heading(con);
  NUMCPU(run);
  DATETIME(run);
  run.RISPOSTA = screens::closing(con);
}

}  // namespace

void run_program(runstate::RunState& run) {
  screens::banner(*run.console);
  LETTURA_DATI(run);
  // The solver rewrites AB in place; the reports show the matrix as loaded.
  run.loaded_matrix = run.AB;
  DETA(run);
  run.RISPOSTA = screens::input_data(*run.console, run.AB, run.N, print_settings(run));
  solving(run);
  output(run);
  run_facts_and_close(run);
}

}  // namespace gt::frontend
