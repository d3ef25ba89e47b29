// gauss-totale: solves a square linear system read from a data file by Gauss elimination with
// complete pivoting, in 80-bit extended precision.
#include <fpu_control.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "frontend/frontend.h"
#include "platform/allocator.h"
#include "platform/clock.h"
#include "platform/error_report.h"
#include "platform/signals.h"
#include "platform/terminal_console.h"
#include "platform/test_hooks.h"

namespace {

// Every real operation rounds to the 64-bit significand, to nearest, with faults masked.
void set_extended_arithmetic() {
  fpu_control_t cw;
  _FPU_GETCW(cw);
  cw &= ~(_FPU_EXTENDED | _FPU_DOUBLE | _FPU_SINGLE | _FPU_RC_NEAREST | _FPU_RC_DOWN | _FPU_RC_UP |
          _FPU_RC_ZERO);
  cw |= _FPU_EXTENDED | _FPU_RC_NEAREST | _FPU_MASK_IM | _FPU_MASK_DM | _FPU_MASK_ZM |
        _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(cw);
}

}  // namespace

int main() {
  gt::platform::settle_allocator();
  set_extended_arithmetic();
  gt::platform::apply_test_hooks();
  gt::platform::install_signal_handlers();
  int status = 0;
  std::unique_ptr<gt::platform::Console> console;
  try {
    console = gt::platform::make_terminal_console();
    gt::runstate::RunState run;
    run.console = console.get();
    run.clock = &gt::platform::system_clock();
    gt::frontend::run_program(run);
  } catch (const gt::runstate::RunFinished& finished) {
    status = finished.status;
  } catch (const gt::text::RunError& error) {
    gt::platform::fail_run(error);
  } catch (const std::bad_alloc&) {
    gt::platform::fail_run(gt::text::out_of_memory());
  } catch (const std::length_error&) {
    gt::platform::fail_run(gt::text::out_of_memory());
  }
  // Pending output goes out before the exit hooks reset the terminal's attributes.
  console.reset();
  gt::platform::run_exit_hooks();
  return status;
}
