// The registered names, in fixed storage where a signal handler can reach them.
#include "platform/cleanup_registry.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>

#include <cstring>

#include "platform/exit_hooks.h"
#include "platform/system_calls.h"

namespace gt::platform {
namespace {

char g_scratch_path[PATH_MAX + 1];
volatile sig_atomic_t g_scratch_registered = 0;

// The named replacement of a report, removed by name in its folder.
int g_report_folder = -1;
char g_report_name[NAME_MAX + 1];
volatile sig_atomic_t g_report_registered = 0;

void hook_removal() {
  static const bool hooked = [] {
    add_exit_hook(remove_scratch_file);
    return true;
  }();
  (void)hooked;
}

// The name as an absolute path when the working directory is known, so that removal does not
// depend on where the process stands at exit. Returns false when it does not fit.
bool absolute_name(const std::string& name, char* out, std::size_t size) {
  std::size_t used = 0;
  if (name.empty() || name[0] != '/') {
    if (!sys::working_folder(out, size)) return false;
    used = std::strlen(out);
    if (used + 1 >= size) return false;
    if (used == 0 || out[used - 1] != '/') out[used++] = '/';
  }
  if (used + name.size() + 1 > size) return false;
  std::memcpy(out + used, name.data(), name.size());
  out[used + name.size()] = '\0';
  return true;
}

}  // namespace

void register_scratch_name(const std::string& name) {
  hook_removal();
  g_scratch_registered = 0;
  char path[sizeof g_scratch_path];
  if (!absolute_name(name, path, sizeof path)) {
    if (name.size() + 1 > sizeof path) return;  // too long to register at all
    std::memcpy(path, name.c_str(), name.size() + 1);
  }
  std::memcpy(g_scratch_path, path, sizeof path);
  g_scratch_registered = 1;
}

void forget_scratch_name() noexcept { g_scratch_registered = 0; }

void register_replacement_name(int folder, const std::string& name) {
  hook_removal();
  g_report_registered = 0;
  if (name.size() >= sizeof g_report_name) return;
  std::memcpy(g_report_name, name.c_str(), name.size() + 1);
  g_report_folder = folder;
  g_report_registered = 1;
}

void forget_replacement_name() noexcept { g_report_registered = 0; }

void remove_scratch_file() noexcept {
  if (g_scratch_registered) {
    g_scratch_registered = 0;
    sys::remove_quietly(AT_FDCWD, g_scratch_path);
  }
  if (g_report_registered) {
    g_report_registered = 0;
    sys::remove_quietly(g_report_folder, g_report_name);
  }
}

}  // namespace gt::platform
