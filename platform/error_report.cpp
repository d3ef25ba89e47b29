// The run-time error report and the end of a run by a failure.
#include "platform/error_report.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/exit_hooks.h"
#include "platform/write_all.h"

namespace gt::platform {
namespace {

// The offset of a code address in the object that holds it, as addr2line reads it (the address
// less the object's load bias); `in_main` tells whether that object is the executable itself.
uintptr_t code_offset(void* address, bool& in_main) {
  Dl_info info;
  link_map* map = nullptr;
  in_main = false;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return reinterpret_cast<uintptr_t>(address);
  }
  in_main = map->l_name == nullptr || map->l_name[0] == '\0';
  return reinterpret_cast<uintptr_t>(address) - static_cast<uintptr_t>(map->l_addr);
}

void append_address(std::string& out, uintptr_t offset) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));
  out += '$';
  out += hex;
}

// Writes the report; the call chain starts at the frame that returns to `caller`, so the
// report's own frames stay out of it.
__attribute__((noinline)) void write_report_from(const text::RunError& error,
                                                 void* caller) noexcept {
  void* frames[64];
  int count = backtrace(frames, 64);
  int first = 0;
  for (int i = 0; i < count; ++i) {
    if (frames[i] == caller) {
      first = i;
      break;
    }
  }
  uintptr_t chain[64];
  int kept = 0;
  for (int i = first; i < count; ++i) {
    bool in_main = false;
    uintptr_t offset = code_offset(frames[i], in_main);
    if (in_main) chain[kept++] = offset;
  }
  if (kept == 0) {  // no frame of the executable: show the caller's own offset
    bool in_main = false;
    chain[kept++] = code_offset(caller != nullptr ? caller : frames[0], in_main);
  }

  std::string text;
  try {
    text.reserve(512 + 16 * static_cast<std::size_t>(kept));
    text += "An unhandled exception occurred at ";
    append_address(text, chain[0]);
    text += ":\n";
    text += error.class_name();
    text += ": ";
    text += error.message();
    text += "\n";
    for (int i = 0; i < kept; ++i) {
      text += "  ";
      append_address(text, chain[i]);
      text += "\n";
    }
    text += "\n";
  } catch (...) {
    // Without memory for the text, the class line still goes out piece by piece.
    static const char kHead[] = "An unhandled exception occurred at $00000000:\n";
    write_all(2, kHead, sizeof kHead - 1);
    write_all(2, error.what(), std::strlen(error.what()));
    write_all(2, "\n  $00000000\n\n", 14);
    return;
  }
  // A standard error that is not blocking is waited on: the report must arrive whole.
  write_all(2, text.data(), text.size());
}

}  // namespace

__attribute__((noinline)) void write_error_report(const text::RunError& error) {
  write_report_from(error, __builtin_return_address(0));
}

__attribute__((noinline)) void fail_run(const text::RunError& error) {
  void* caller = __builtin_return_address(0);
  flush_output();
  tidy_terminal(false);
  write_report_from(error, caller);
  run_exit_hooks();
  _exit(kRunErrorStatus);
}

}  // namespace gt::platform
