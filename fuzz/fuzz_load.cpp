// Any bytes as a data file for the load stage. The load either completes or ends with
// gt::text::RunError; any other exception, a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "frontend/frontend.h"
#include "platform/memory_limit.h"
#include "platform/test_seams.h"
#include "runstate/run_state.h"
#include "testsupport/scripted_console.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace {

// The data file, in a private folder made once per process and removed at exit. Its whole name
// must stay within the 50 characters that the dialogue keeps of a typed name.
const std::string& data_file() {
  static gt::testsupport::TempFolder folder;
  static const std::string name = folder.file("d.txt");
  if (name.size() > 50) {
    std::fprintf(stderr, "the temporary folder's name is too long for the dialogue: %s\n",
                 name.c_str());
    std::abort();
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& file = data_file();
  // A large n is refused by the load instead of being allocated.
  static const bool limited = (gt::platform::test_seams().memory_limit = 16u << 20, true);
  (void)limited;

  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();

  gt::testsupport::ScriptedConsole console(file + "\n");
  gt::runstate::LoadedData loaded;
  try {
    loaded = gt::frontend::LETTURA_DATI(console);
  } catch (const gt::text::RunError&) {
    return 0;
  }
  // A completed load holds the sizes it announced, and so does the run made from it.
  const gt::runstate::RunState run(std::move(loaded));
  const gt::runstate::LoadedData& d = run.data();
  const gt::runstate::PackedMatrix& m = d.loaded_matrix;
  if (d.N == 0 || m.rows() != d.N || m.cols() != d.N + 1 ||
      m.size() != static_cast<std::size_t>(d.N) * (d.N + 1) ||
      run.AB.size() != static_cast<std::size_t>(d.N) * gt::runstate::block_row_slots(d.N) ||
      run.X.size() != d.N || run.C.size() != d.N || d.SETOUTPUT.size() > 3 ||
      d.SETNUMTOT > gt::frontend::kMaxPrintSetting ||
      d.SETNUMVIRG > gt::frontend::kMaxPrintSetting) {
    std::fprintf(stderr, "load completed with inconsistent sizes (n = %u)\n", d.N);
    std::abort();
  }
  return 0;
}
