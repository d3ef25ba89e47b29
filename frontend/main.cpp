// gauss-totale: solves a square linear system read from a data file by Gauss elimination with
// complete pivoting, in 80-bit extended precision.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "extended/extended.h"
#include "frontend/command_line.h"
#include "frontend/frontend.h"
#include "platform/allocator.h"
#include "platform/clock.h"
#include "platform/error_report.h"
#include "platform/exit_hooks.h"
#include "platform/signals.h"
#include "platform/terminal_console.h"
#include "platform/test_hooks.h"
#include "platform/write_all.h"
#include "runstate/run_state.h"

namespace {

// Writes the whole of `text` to standard output; a failed write throws RunError.
void print(const std::string& text) {
  if (const int err = gt::platform::write_all(1, text.data(), text.size())) {
    throw gt::text::os_error(err);
  }
}

}  // namespace

int main(int argc, char** argv) {
  gt::platform::settle_allocator();
  // Every real operation rounds to the 64-bit significand, to nearest, with faults masked.
  gt::extended::set_arithmetic();
  gt::platform::apply_test_hooks();
  gt::platform::install_signal_handlers();
  // --help and --version answer without a dialogue, and without the console's colours.
  if (const auto text = gt::frontend::informational_text(argc, argv)) {
    try {
      print(*text);
    } catch (const gt::text::RunError& error) {
      gt::platform::fail_run(error);
    }
    return 0;
  }
  int status = 0;
  std::unique_ptr<gt::platform::Console> console;
  try {
    console = gt::platform::make_terminal_console();
    gt::frontend::run_program(*console, gt::platform::system_clock());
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
