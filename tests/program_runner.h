// Runs the built program in a fresh temporary folder with a scripted standard input and keeps
// what it wrote, its exit status and the files it left.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace gt::testing {

struct ProgramRun {
  std::string out;     // standard output
  std::string err;     // standard error
  int status = -1;     // exit status, or 128 + signal number when killed by a signal
  bool timed_out = false;
};

class Workdir {
 public:
  Workdir();   // a fresh folder under the system's temporary folder
  ~Workdir();  // removed with everything in it
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Copies a file of examples/ into the folder.
  void add_example(const std::string& name) const;

 private:
  std::string path_;
};

// Starts the program (GT_BINARY) in `dir` with `input` on standard input, extra environment
// entries "NAME=value", and waits at most `timeout_seconds`.
ProgramRun run_program(const Workdir& dir, const std::string& input,
                       const std::vector<std::string>& env = {}, int timeout_seconds = 60);

// Splits a text into its lines (without their line ends).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace gt::testing
