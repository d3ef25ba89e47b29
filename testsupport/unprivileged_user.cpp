// The unprivileged user's copies and the trial run that tells whether it can reach them. The
// trial's child reports the step that failed and its errno through a close-on-exec pipe: end of
// file with nothing read means the executable replaced the child, or the child got through.
#include "testsupport/unprivileged_user.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace gt::testsupport {
namespace fs = std::filesystem;

bool become_unprivileged_user() {
  return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 && setuid(kUnprivilegedId) == 0;
}

ReachableCopies::ReachableCopies() : TempFolder(kSharedTempFolder) {
  if (chmod(path().c_str(), 0755) != 0) {
    throw std::runtime_error("cannot open " + path() + " to other users: " + std::strerror(errno));
  }
}

std::string ReachableCopies::copy(const std::string& path) const {
  const std::string copied = file(fs::path(path).filename().string());
  std::error_code ec;
  fs::copy_file(path, copied, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(copied, static_cast<fs::perms>(0755), ec);
  if (ec) throw std::runtime_error("cannot copy " + path + " to " + copied + ": " + ec.message());
  return copied;
}

namespace {

// The steps of the trial, as its child reports the one that failed.
enum Step : int { kSwitch = 1, kEnter, kExecute };

struct Failure {
  int step;
  int error;
};

[[noreturn]] void report(int fd, Step step) {
  const Failure failure{step, errno};
  ssize_t ignored = write(fd, &failure, sizeof failure);
  (void)ignored;
  _exit(1);
}

}  // namespace

std::string why_unprivileged_user_cannot_run(const std::string& folder,
                                             const std::string& executable) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
  }
  const char* where = folder.c_str();
  const char* program = executable.c_str();
  const pid_t pid = fork();
  if (pid < 0) {
    close(channel[0]);
    close(channel[1]);
    throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  }
  if (pid == 0) {
    close(channel[0]);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (!become_unprivileged_user()) report(channel[1], kSwitch);
    if (chdir(where) != 0) report(channel[1], kEnter);
    if (program[0] == '\0') _exit(0);
    // From a folder the user cannot write to, so that the brief run leaves nothing behind.
    if (chdir("/") != 0) report(channel[1], kEnter);
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execv(program, argv);
    report(channel[1], kExecute);
  }
  close(channel[1]);
  Failure failure{0, 0};
  ssize_t n;
  do {
    n = read(channel[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  const int read_error = errno;
  close(channel[0]);
  kill(pid, SIGKILL);  // the executable, which has shown that it runs; or a child that has ended
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (n < 0) throw std::runtime_error(std::string("read failed: ") + std::strerror(read_error));
  if (n == 0) return "";
  const std::string user = "uid " + std::to_string(kUnprivilegedId);
  const std::string why = std::strerror(failure.error);
  switch (failure.step) {
    case kSwitch:
      return "switching to " + user + " is not permitted here (" + why + ")";
    case kEnter:
      return user + " cannot enter " + folder + " (" + why + ")";
    default:
      return user + " cannot execute " + executable + " (" + why +
             (failure.error == EACCES ? "; is its file system mounted noexec?)" : ")");
  }
}

}  // namespace gt::testsupport
