// The load stage: the data-file dialogue and the reading of the data file's contents.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extended/extended.h"
#include "frontend/data_file.h"
#include "frontend/frontend.h"
#include "frontend/memory_budget.h"
#include "numeric/kernel_run.h"
#include "numeric/parallel_read.h"
#include "platform/input_file.h"
#include "platform/memory_limit.h"
#include "text/text.h"
#include "workpool/work_pool.h"

namespace gt::frontend {
namespace {

using platform::Console;

uint32_t read_print_setting(text::Source& in) {
  uint32_t value = text::read_count(in);
  if (value > kMaxPrintSetting) throw text::range_error();
  return value;
}

// The shape of the run's memory once n and the print settings are known; `largest` is the
// largest finite magnitude among the values read so far.
RunShape run_shape(const runstate::LoadedData& data, long double largest) {
  RunShape shape;
  shape.n = data.N;
  shape.value_text = longest_value_text(data.SETNUMTOT, data.SETNUMVIRG, largest);
  const std::string& kind = data.SETOUTPUT;
  const char* report = kind == "TXT" || kind == "txt"   ? "output.txt"
                       : kind == "XLS" || kind == "xls" ? "output.csv"
                                                        : nullptr;
  shape.writes_report = report != nullptr;
  shape.folder_in_memory = platform::folder_in_memory(".");
  if (report != nullptr) shape.old_report = platform::file_bytes_in_memory(".", report);
  return shape;
}

// At most `wanted` threads, as many as fit the room; refuses the run when not even one does.
uint32_t fit_threads(const RunShape& shape, uint32_t wanted, const platform::MemoryRoom& room) {
  const uint32_t threads = threads_that_fit(shape, wanted, room);
  if (threads == 0) throw text::out_of_memory();
  return threads;
}

}  // namespace

ChosenDataFile ask_data_file(Console& con) {
  ChosenDataFile chosen;
  for (;;) {
    platform::LineInput line =
        con.read_file_name(" Nome file dati input = ", platform::kLightGrey, platform::kYellow, 50);
    // Without further input the dialogue could only repeat itself forever.
    if (line.at_end) throw text::read_past_end();
    chosen.FILE_INPUT = line.text;
    if (chosen.FILE_INPUT.empty()) {
      con.text_color(platform::kLightRed);
      con.write_line(" Scrivere il nome del file di input corretto (NOME.ESTENSIONE).");
      con.write_line();
      continue;
    }
    // A NUL byte would cut the name short for the operating system: such a name names no file.
    if (chosen.FILE_INPUT.find('\0') == std::string::npos) {
      chosen.room = platform::memory_room();
      int err = 0;
      chosen.file = platform::InputFile::open_data(chosen.FILE_INPUT, err);
    }
    const bool FILEOK = chosen.file != nullptr;
    if (FILEOK) return chosen;
    con.text_color(platform::kLightRed);
    con.write_line(" Il file indicato non esiste, controllare e riprovare.");
    con.write_line();
  }
}

long double read_matrix_values(text::Source& in, extended::Packed* values, uint32_t n,
                               uint32_t threads, platform::Progress* progress) {
  platform::RowProgress rows(progress, n, uint64_t{n} + 1);
  const std::size_t count = std::size_t{n} * (n + 1);
  numeric::read_values(in, values, count, numeric::TextSharing{threads}, &rows, n + 1);
  // The largest magnitude of each row, then of the rows, on the kernels' threads.
  std::vector<long double> row_largest(n, 0.0L);
  const uint32_t chunks = std::min<uint32_t>(n, threads * 4);
  workpool::run_chunks(chunks, threads, [&](uint32_t chunk) {
    for (uint32_t r = workpool::chunk_begin(n, chunks, chunk);
         r < workpool::chunk_begin(n, chunks, chunk + 1); ++r) {
      long double largest = 0.0L;
      for (const extended::Packed* p = values + std::size_t{r} * (n + 1);
           p != values + std::size_t{r + 1} * (n + 1); ++p) {
        const long double x = extended::unpack(*p);
        if (std::isgreater(std::fabs(x), largest) && std::isfinite(x)) largest = std::fabs(x);
      }
      row_largest[r] = largest;
    }
  });
  long double largest = 0.0L;
  for (const long double x : row_largest) largest = std::max(largest, x);
  return largest;
}

runstate::LoadedData read_data_file(platform::InputFile& file, const platform::MemoryRoom& room,
                                    platform::Progress* progress) {
  text::Source& in = file;
  runstate::LoadedData data;
  data.data_file = file.identity();

  data.SETOUTPUT = text::read_field(in, 3);
  text::read_line_end(in);
  data.SETNUMTOT = read_print_setting(in);
  data.SETNUMVIRG = read_print_setting(in);
  text::read_line_end(in);
  data.N = text::read_count(in);
  if (data.N == 0 || data.N > kMaxEquations) throw text::range_error();
  text::read_line_end(in);

  const uint32_t n = data.N;
  // Refuse at once what cannot fit rather than be killed half way through the run. The rooms
  // are those of the start of the run: what the load holds from here on is part of the need.
  data.threads = fit_threads(run_shape(data, 0.0L), numeric::machine_threads(), room);
  data.loaded_matrix = runstate::PackedMatrix(n, n + 1);

  const long double largest =
      read_matrix_values(in, data.loaded_matrix.data(), n, data.threads, progress);
  file.close();
  // Values wider than their field make longer lines and reports than the first estimate.
  data.threads = fit_threads(run_shape(data, largest), data.threads, room);
  return data;
}

runstate::LoadedData LETTURA_DATI(Console& con) {
  con.text_color(platform::kLightBlue);
  con.write_line(
      " ========================== INSERIMENTO DATI DI INPUT ===========================");
  con.write_line();

  ChosenDataFile chosen = ask_data_file(con);
  runstate::LoadedData data;
  {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    data = read_data_file(*chosen.file, chosen.room, progress.get());
  }

  con.write_line();
  con.text_color(platform::kLightGreen);
  con.write_line(" Lettura e controllo del file di input completata.");
  con.write_line(" Elaborazione in corso...");
  con.delay(1000);
  con.clear_screen();
  // The cleared screen is shown at once, not when the gate first writes.
  con.flush();
  return data;
}

}  // namespace gt::frontend
