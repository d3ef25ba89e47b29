// The load stage: the data-file dialogue and the reading of the data file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/memory_budget.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/kernels.h"
#include "numeric/parallel_read.h"
#include "platform/files.h"
#include "platform/memory_limit.h"
#include "text/text.h"

namespace gt::frontend {
namespace {

using platform::Console;

// Asks for a name until a data file opens.
std::unique_ptr<platform::InputFile> open_data_file(runstate::RunState& run) {
  Console& con = *run.console;
  for (;;) {
    platform::LineInput line =
        con.read_file_name(" Nome file dati input = ", platform::kLightGrey, platform::kYellow, 50);
    // Without further input the dialogue could only repeat itself forever.
    if (line.at_end) throw text::read_past_end();
    run.FILE_INPUT = line.text;
    if (run.FILE_INPUT.empty()) {
      con.text_color(platform::kLightRed);
      con.write_line(" Scrivere il nome del file di input corretto (NOME.ESTENSIONE).");
      con.write_line();
      continue;
    }
    // A NUL byte would cut the name short for the operating system: such a name names no file.
    std::unique_ptr<platform::InputFile> file;
    if (run.FILE_INPUT.find('\0') == std::string::npos) {
      int err = 0;
      file = platform::InputFile::open_data(run.FILE_INPUT, err);
    }
    run.FILEOK = file != nullptr;
    if (run.FILEOK) {
      run.data_file = file->identity();
      return file;
    }
    con.text_color(platform::kLightRed);
    con.write_line(" Il file indicato non esiste, controllare e riprovare.");
    con.write_line();
  }
}

uint32_t read_print_setting(text::Source& in) {
  uint32_t value = text::read_count(in);
  if (value > kMaxPrintSetting) throw text::range_error();
  return value;
}

// The shape of the run's memory once n and the print settings are known; `largest` is the
// largest finite magnitude among the values read so far.
RunShape run_shape(const runstate::RunState& run, long double largest) {
  RunShape shape;
  shape.n = run.N;
  shape.value_text = longest_value_text(run.SETNUMTOT, run.SETNUMVIRG, largest);
  const std::string& kind = run.SETOUTPUT;
  const char* report = kind == "TXT" || kind == "txt"   ? "output.txt"
                       : kind == "XLS" || kind == "xls" ? "output.csv"
                                                        : nullptr;
  shape.writes_report = report != nullptr;
  shape.folder_in_memory = platform::folder_in_memory(".");
  if (report != nullptr) shape.old_report = platform::file_bytes_in_memory(".", report);
  return shape;
}

// Makes the kernels use at most the threads that fit the room; refuses the run when not even
// one does.
void fit_threads(const RunShape& shape, const platform::MemoryRoom& room) {
  const uint32_t wanted = numeric::kernel_threads();
  const uint32_t threads = threads_that_fit(shape, wanted, room);
  if (threads == 0) throw text::out_of_memory();
  if (threads < wanted) numeric::cap_kernel_threads(threads);
}

}  // namespace

uint64_t peak_memory_bytes(uint32_t n) {
  using wide = unsigned __int128;
  const wide rows = n;
  const wide real = sizeof(long double);
  // While the determinant is computed: AB and its loaded copy, the gate's read-back array T,
  // the solution vectors X and C, and the work storage of numeric::kernels::detgen.
  const wide augmented = rows * (rows + 1) * real;
  const wide read_back = rows * rows * real;
  const wide vectors = 2 * rows * real;
  const wide total = 2 * augmented + read_back + vectors + numeric::kernels::detgen_work_bytes(n);
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

void LETTURA_DATI(runstate::RunState& run) {
  Console& con = *run.console;
  con.text_color(platform::kLightBlue);
  con.write_line(
      " ========================== INSERIMENTO DATI DI INPUT ===========================");
  con.write_line();

  std::unique_ptr<platform::InputFile> file = open_data_file(run);
  text::Source& in = *file;

  run.SETOUTPUT = text::read_field(in, 3);
  text::read_line_end(in);
  run.SETNUMTOT = read_print_setting(in);
  run.SETNUMVIRG = read_print_setting(in);
  text::read_line_end(in);
  run.N = text::read_count(in);
  if (run.N == 0 || run.N > kMaxEquations) throw text::range_error();
  text::read_line_end(in);

  const uint32_t n = run.N;
  // Refuse at once what cannot fit rather than be killed half way through the run. The rooms
  // are those of the start of the run: what the load holds from here on is part of the need.
  const platform::MemoryRoom room = platform::memory_room();
  fit_threads(run_shape(run, 0.0L), room);
  run.AB.assign(n, n + 1);
  run.X.assign(n, 0.0L);
  run.C.assign(n, 0.0L);

  {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    platform::RowProgress rows(progress.get(), n, uint64_t{n} + 1);
    numeric::read_values(in, run.AB.data.data(), std::size_t{n} * (n + 1),
                         numeric::TextSharing{numeric::kernel_threads()}, &rows, n + 1);
    long double largest = 0.0L;
    for (const long double x : run.AB.data) {
      if (std::isgreater(std::fabs(x), largest) && std::isfinite(x)) largest = std::fabs(x);
    }
    file->close();
    // Values wider than their field make longer lines and reports than the first estimate.
    fit_threads(run_shape(run, largest), room);
  }

  con.write_line();
  con.text_color(platform::kLightGreen);
  con.write_line(" Lettura e controllo del file di input completata.");
  con.write_line(" Elaborazione in corso...");
  con.delay(1000);
  con.clear_screen();
}

}  // namespace gt::frontend
