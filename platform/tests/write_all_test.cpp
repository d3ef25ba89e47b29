// The write loop: a full non-blocking descriptor is waited on until every byte is through, a
// bounded wait gives up on a reader that has stalled, and failures come back as their errno.
#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/tests/child_process.h"

namespace gt::platform {
namespace {

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int p[2];
    if (pipe(p) != 0) std::abort();
    read_end = p[0];
    write_end = p[1];
    fcntl(write_end, F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  // Writes until the pipe takes no more; the number of bytes it took.
  std::size_t fill() const {
    std::size_t total = 0;
    char block[4096] = {};
    for (;;) {
      const ssize_t n = ::write(write_end, block, sizeof block);
      if (n <= 0) return total;
      total += static_cast<std::size_t>(n);
    }
  }
};

// Regression: a non-blocking standard output ended the run with I/O error 11 once its reader
// fell behind.
TEST(WriteAll, FullNonBlockingPipeIsWaitedOnUntilEveryByteIsThrough) {
  Pipe p;
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
  std::string got;
  std::thread reader([&] {
    char buf[1024];
    for (;;) {
      const ssize_t n = read(p.read_end, buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  errno = 1234;
  const int err = write_all(p.write_end, text.data(), text.size());
  EXPECT_EQ(errno, 1234);
  close(p.write_end);
  p.write_end = -1;
  reader.join();
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(got == text) << got.size() << " bytes of " << text.size();
}

TEST(WriteAll, BoundedWaitGivesUpOnAStalledReader) {
  Pipe p;
  ASSERT_GT(p.fill(), 0u);
  EXPECT_EQ(write_all(p.write_end, "x", 1, 20), EAGAIN);
  EXPECT_EQ(write_all(p.write_end, "x", 1, 0), EAGAIN);
}

// A caller that counts its bytes (a report file) learns how many went out before a failure.
TEST(WriteAll, TellsHowManyBytesWentOutBeforeTheFailure) {
  Pipe p;
  const std::size_t room = p.fill();
  ASSERT_GT(room, 0u);
  char drained[4096];
  ASSERT_EQ(read(p.read_end, drained, sizeof drained), static_cast<ssize_t>(sizeof drained));
  const std::string text(3 * sizeof drained, 'x');
  std::size_t written = 1234;
  EXPECT_EQ(write_all(p.write_end, text.data(), text.size(), 0, &written), EAGAIN);
  EXPECT_EQ(written, sizeof drained);

  written = 1234;
  EXPECT_EQ(write_all(-1, "x", 1, kWaitForever, &written), EBADF);
  EXPECT_EQ(written, 0u);
}

TEST(WriteAll, FailuresComeBackAsTheirErrorNumber) {
  EXPECT_EQ(write_all(-1, "x", 1), EBADF);
  const auto r = child::run_child("", [] {
    signal(SIGPIPE, SIG_IGN);
    Pipe p;
    close(p.read_end);
    p.read_end = -1;
    _exit(write_all(p.write_end, "x", 1) == EPIPE ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace gt::platform
