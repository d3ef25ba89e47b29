#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gt::testing {
namespace fs = std::filesystem;

Workdir::Workdir() {
  std::string pattern = (fs::temp_directory_path() / "gauss-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Workdir::~Workdir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void Workdir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(file(name), std::ios::binary);
  f << bytes;
}

std::string Workdir::read(const std::string& name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Workdir::exists(const std::string& name) const {
  struct stat st;
  return lstat(file(name).c_str(), &st) == 0;
}

void Workdir::add_example(const std::string& name) const {
  fs::copy_file(std::string(GT_SOURCE_DIR) + "/examples/" + name, file(name),
                fs::copy_options::overwrite_existing);
}

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

ProgramRun run_program(const Workdir& dir, const std::string& input,
                       const std::vector<std::string>& env, int timeout_seconds) {
  const char* binary = std::getenv("GT_BINARY");
  if (binary == nullptr) throw std::runtime_error("GT_BINARY is not set");
  // The program's own files stay apart from the harness's capture files.
  Workdir io;
  io.write("stdin", input);
  const std::string in = io.file("stdin"), out = io.file("stdout"), err = io.file("stderr");

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int fd0 = open(in.c_str(), O_RDONLY);
    int fd1 = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fd2 = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd0 < 0 || fd1 < 0 || fd2 < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(fd0, 0);
    dup2(fd1, 1);
    dup2(fd2, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  ProgramRun run;
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.status = 128 + WTERMSIG(wstatus);
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace gt::testing
