// The fault tests' shared systems and folder helpers.
#include "tests/fault_runs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace gt::testing {

const std::string& large_system() {
  static const std::string text = [] {
    const int n = 1500;
    std::string s = "VGA\n10 4\n" + std::to_string(n) + "\n";
    uint32_t state = 12345;
    auto next_small = [&state] {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed seed makes the sequence repeatable.
      state = state * 1103515245u + 12345u;
      // The upper 16 bits modulo 19 give 0 to 18, shifted to -9 to 9.
      return static_cast<int>((state >> 16) % 19) - 9;
    };
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c <= n; ++c) {
        // Column n is the right-hand side. The diagonal, 15000, exceeds the other 1499
        // coefficients' largest sum of magnitudes, 1499 * 9 = 13491.
        s += std::to_string(c == r ? 10 * n : next_small());
        s += c == n ? '\n' : ' ';
      }
    }
    return s;
  }();
  return text;
}

bool sanitized() { return std::getenv("GT_SANITIZED") != nullptr; }
bool is_dir(const Workdir& dir, const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a symbolic link to a folder gives false.
  return lstat(dir.file(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_symlink_to(const Workdir& dir, const std::string& name, const std::string& target) {
  char buf[4096];
  ssize_t n = readlink(dir.file(name).c_str(), buf, sizeof buf);
  // readlink adds no terminating NUL, so the length comes from n, tested first because a failure
  // returns -1.
  return n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target;
}

std::string steady_lines(const std::string& out) {
  std::string kept;
  for (const std::string& line : lines_of(out)) {
    // A match anywhere drops the whole line, with whatever else was printed on it.
    if (line.find(kElapsed) != std::string::npos) continue;
    if (line.find("Elaborazione effettuata il:") != std::string::npos) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

}  // namespace gt::testing
