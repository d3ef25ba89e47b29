// The run-time error report: its text on standard error, the exit status 217 and the exit hooks.
#include "platform/error_report.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exit_hooks.h"
#include "platform/tests/child_process.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

using child::run_child;

using child::say;
void hook_a() noexcept { say("[hook a]"); }
void hook_b() noexcept { say("[hook b]"); }
void flusher() noexcept { say("[flushed]"); }

bool is_address(const std::string& text, std::size_t at, uintptr_t& value) {
  if (at + 9 > text.size() || text[at] != '$') return false;
  value = 0;
  for (std::size_t i = at + 1; i < at + 9; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return true;
}

// Takes one report from the front of `text`: its class line (which may hold a line end) and
// its addresses, the header's first. False when the layout is not the report's.
bool take_report(std::string& text, std::string& class_line, std::vector<uintptr_t>& addresses) {
  static const std::string kHead = "An unhandled exception occurred at ";
  addresses.clear();
  uintptr_t value = 0;
  if (text.compare(0, kHead.size(), kHead) != 0) return false;
  std::size_t at = kHead.size();
  if (!is_address(text, at, value) || text.compare(at + 9, 2, ":\n") != 0) return false;
  addresses.push_back(value);
  at += 11;
  std::size_t chain = text.find("\n  $", at);
  if (chain == std::string::npos) return false;
  class_line = text.substr(at, chain - at);
  at = chain + 1;
  int lines = 0;
  while (text.compare(at, 2, "  ") == 0) {
    if (!is_address(text, at + 2, value) || text.compare(at + 11, 1, "\n") != 0) return false;
    addresses.push_back(value);
    at += 12;
    ++lines;
  }
  if (lines == 0 || text.compare(at, 1, "\n") != 0) return false;
  text.erase(0, at + 1);
  return true;
}

// The load bias of this executable, so that a reported offset can be turned back into an
// address of the running program.
uintptr_t own_bias(link_map*& map) {
  Dl_info info;
  map = nullptr;
  dladdr1(reinterpret_cast<void*>(&own_bias), &info, reinterpret_cast<void**>(&map),
          RTLD_DL_LINKMAP);
  return map ? map->l_addr : 0;
}

TEST(ErrorReport, FailRunFlushesReportsRunsHooksAndExits217) {
  auto r = run_child("", [] {
    add_exit_hook(hook_a);
    add_exit_hook(hook_b);
    add_exit_hook(hook_a);  // registered once only
    set_output_flusher(flusher);
    fail_run(text::os_error(ENOSPC));
  });
  EXPECT_EQ(r.status, 217);
  EXPECT_EQ(r.out, "[flushed][hook a][hook b]");
  std::string rest = r.err;
  std::string class_line;
  std::vector<uintptr_t> addresses;
  ASSERT_TRUE(take_report(rest, class_line, addresses)) << r.err;
  EXPECT_EQ(class_line, "EInOutError: Disk Full");
  EXPECT_EQ(rest, "");

  // Every listed address is an offset into this executable's code.
  link_map* own = nullptr;
  uintptr_t bias = own_bias(own);
  int lines = 0;
  for (uintptr_t offset : addresses) {
    Dl_info info;
    link_map* map = nullptr;
    ASSERT_NE(dladdr1(reinterpret_cast<void*>(bias + offset), &info, reinterpret_cast<void**>(&map),
                      RTLD_DL_LINKMAP),
              0)
        << offset;
    EXPECT_EQ(map, own) << offset;
    ++lines;
  }
  EXPECT_GE(lines, 2);
}

TEST(ErrorReport, WriteErrorReportOnStandardError) {
  auto r = run_child("", [] {
    write_error_report(
        text::RunError("EOSError", "System error, (OS Code 5):\nInput/output error"));
    write_error_report(text::out_of_memory());
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Two reports back to back; the first has a two-line message.
  std::string rest = r.err;
  std::string class_line;
  std::vector<uintptr_t> addresses;
  ASSERT_TRUE(take_report(rest, class_line, addresses)) << r.err;
  EXPECT_EQ(class_line, "EOSError: System error, (OS Code 5):\nInput/output error");
  ASSERT_TRUE(take_report(rest, class_line, addresses)) << r.err;
  EXPECT_EQ(class_line, "EOutOfMemory: Out of memory");
  EXPECT_EQ(rest, "");
}

TEST(ErrorReport, ExitHooksRunOnceAlsoAtOrderlyExit) {
  auto r = run_child("", [] {
    add_exit_hook(hook_a);
    set_output_flusher(flusher);
    say("[body]");
    std::exit(0);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[body][flushed][hook a]");

  auto twice = run_child("", [] {
    add_exit_hook(hook_b);
    run_exit_hooks();
    run_exit_hooks();
    _exit(3);
  });
  EXPECT_EQ(twice.status, 3);
  EXPECT_EQ(twice.out, "[hook b]");
}

}  // namespace
}  // namespace gt::platform
