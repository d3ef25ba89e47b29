// Any bytes as a data file for the load stage. The load either completes or ends with
// gt::text::RunError; any other exception, a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
  gt::runstate::RunState run;
  run.console = &console;
  try {
    gt::frontend::LETTURA_DATI(run);
  } catch (const gt::text::RunError&) {
    return 0;
  }
  // A completed load holds the sizes it announced.
  if (run.N == 0 || run.AB.rows != run.N || run.AB.cols != run.N + 1 ||
      run.AB.data.size() != static_cast<std::size_t>(run.N) * (run.N + 1) ||
      run.X.size() != run.N || run.C.size() != run.N || run.SETOUTPUT.size() > 3 ||
      run.SETNUMTOT > gt::frontend::kMaxPrintSetting ||
      run.SETNUMVIRG > gt::frontend::kMaxPrintSetting) {
    std::fprintf(stderr, "load completed with inconsistent sizes (n = %u)\n", run.N);
    std::abort();
  }
  return 0;
}
