// The front end's steps over the numeric core and the run facts: each obtains its values from
// the stage below and shows them through the screens.
#include "frontend/steps.h"

#include <memory>
#include <span>

#include "frontend/screens.h"
#include "numeric/kernels/kernels.h"
#include "numeric/stages.h"
#include "platform/progress.h"

namespace gt::frontend {

void DETA(platform::Console& con, const runstate::LoadedData& data, runstate::Matrix& work) {
  const uint32_t n = data.N;
  const screens::PrintSettings print = screens::print_settings(data);

  screens::gate_heading(con);
  // From here on the gate sees the coefficients as they come back from their default form, in
  // the working block: T takes its first n * n records.
  const std::span<numeric::TRecord> records = numeric::gate_records(work);
  numeric::TRecord* const T = records.data();
  {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    numeric::scratch_round_trip(data, records, progress.get());
  }

  const char RISPOSTA = screens::ask_gate_echo(con);
  if (!runstate::answered_no(RISPOSTA)) screens::gate_echo(con, T, n, print);

  numeric::GateDeterminant det;
  {
    // After an echo the cursor stands at the end of its last row, where nothing can be shown.
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    det = numeric::gate_determinant(T, n, data.threads, progress.get());
  }

  if (det.TERM != numeric::kernels::kTermDone) {
    screens::gate_input_error(con);
    throw runstate::RunFinished{0};
  }
  // A determinant beyond the extended range composes to an infinity: it is shown as such and,
  // not being zero, lets the system through.
  screens::determinant_line(con, det.DETERMINANTE, det.K);
  if (det.DETERMINANTE != 0.0L) {
    screens::non_zero_verdict(con);
    return;
  }
  screens::zero_verdict(con);
  throw runstate::RunFinished{0};
}

runfacts::ClockReading FINE_OROLOGIO(platform::Console& con, platform::Clock& clock,
                                     long double STARTOROLOGIO) {
  const runfacts::ClockReading stop = runfacts::FINE_OROLOGIO(clock);
  screens::elapsed_time(con, runfacts::elapsed_seconds(STARTOROLOGIO, stop.seconds));
  return stop;
}

void NUMCPU(platform::Console& con) {
  // The physical count is obtained only once the logical line is out, and not at all after a
  // failure.
  const runfacts::CountReading logical = runfacts::logical_count();
  screens::logical_count_line(con, logical);
  if (!logical.ok) return;
  screens::physical_count_line(con, runfacts::physical_count());
}

runfacts::ClockFields DATETIME(platform::Console& con, platform::Clock& clock) {
  runfacts::ClockFields fields;
  screens::date_line_opening(con);
  runfacts::read_local_date(clock, fields);
  screens::date_line_date(con, fields);
  runfacts::read_local_time(clock, fields);
  screens::date_line_time(con, fields);
  return fields;
}

}  // namespace gt::frontend
