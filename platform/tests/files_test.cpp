// Files: buffered writing, report files that keep the data file and are locked, the unnamed
// scratch file, data files that must be regular, and every failure of a file operation.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "testsupport/temp_folder.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Each test runs in a fresh folder of its own.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { inject_file_failure(0, 0); }
  void TearDown() override { inject_file_failure(0, 0); }

  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  static std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string read_all(text::Source& in) {
    std::string all;
    while (in.peek() != text::Source::kEnd) {
      all += static_cast<char>(in.peek());
      in.advance();
    }
    return all;
  }
  static bool exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
  }

  testsupport::WorkingFolder folder_;
};

// The message a RunError thrown by `f` carries, or "no failure".
template <typename F>
std::string failure_of(F f) {
  try {
    f();
  } catch (const text::RunError& e) {
    return std::string(e.what());
  }
  return "no failure";
}

TEST_F(FilesTest, WrittenBytesReadBackAcrossBufferBoundaries) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + i % 26);
  {
    auto out = OutputFile::create("data.txt");
    out->write("first\r\n");
    out->write(big);  // larger than the buffer
    out->append([](std::string& buffer) { buffer += "direct"; });
    for (int i = 0; i < 10000; ++i) out->write("0123456789");  // fills the buffer repeatedly
    out->close();
  }
  std::string expected = "first\r\n" + big + "direct";
  for (int i = 0; i < 10000; ++i) expected += "0123456789";
  EXPECT_EQ(get("data.txt"), expected);

  auto in = InputFile::open("data.txt");
  EXPECT_EQ(read_all(*in), expected);
  in->close();
}

TEST_F(FilesTest, CreateTruncatesAndFollowsLinks) {
  put("target.txt", "a long old content");
  ASSERT_EQ(symlink("target.txt", "link.txt"), 0);
  auto out = OutputFile::create("link.txt");
  out->write("new");
  out->close();
  EXPECT_EQ(get("target.txt"), "new");
  struct stat st;
  ASSERT_EQ(lstat("link.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(FilesTest, CreateKeepsALinkAndEmptiesAFileOnlyOnceItIsLocked) {
  put("report.txt", "an older and longer report");
  auto out = OutputFile::create("report.txt");
  // Held while the report is written: another run's open description cannot take it.
  int other = open("report.txt", O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  out->write("new");
  out->close();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
  EXPECT_EQ(get("report.txt"), "new");
}

TEST_F(FilesTest, CreateWritesDevicesAsTheyAre) {
  auto out = OutputFile::create("/dev/null");  // cannot be truncated, and is not
  out->write("anything");
  out->close();
}

// Regression: a report named like the data file (or a hard link to it) replaced the data.
TEST_F(FilesTest, CreateRefusesTheFileItMustKeep) {
  put("data.txt", "VGA\n");
  ASSERT_EQ(link("data.txt", "hard.txt"), 0);
  ASSERT_EQ(symlink("data.txt", "soft.txt"), 0);
  int err = 0;
  auto data = InputFile::open_data("data.txt", err);
  ASSERT_NE(data, nullptr);
  for (const char* name : {"data.txt", "hard.txt", "soft.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure_of([&] { OutputFile::create(name, data->identity()); }),
              "EInOutError: Access denied");
  }
  EXPECT_EQ(get("data.txt"), "VGA\n");
  auto other = OutputFile::create("other.txt", data->identity());
  other->close();
}

std::string round_trip(OutputFile& out, const std::string& bytes) {
  out.write(bytes);
  auto in = out.reread();
  EXPECT_EQ(out.bytes_written(), bytes.size());
  EXPECT_EQ(in->size(), bytes.size());
  std::string back;
  while (in->peek() != text::Source::kEnd) {
    back += static_cast<char>(in->peek());
    in->advance();
  }
  in->close();
  return back;
}

TEST_F(FilesTest, UnnamedScratchReadsBackAndLeavesNothing) {
  std::string big;
  for (int i = 0; i < 150000; ++i) big += static_cast<char>('0' + i % 10);
  auto out = OutputFile::create_unnamed();
  EXPECT_EQ(round_trip(*out, big), big);
  EXPECT_FALSE(exists("temp.dat"));
  EXPECT_EQ(std::system("test -z \"$(ls -A)\""), 0) << "the folder is not empty";
}

// Where the file system has no unnamed files, a named one is made and unlinked at once.
TEST_F(FilesTest, ScratchFallsBackToANameOnlyWhereUnnamedFilesAreRefused) {
  for (int err : {EOPNOTSUPP, EISDIR}) {
    SCOPED_TRACE(err);
    inject_file_failure(1, err);
    auto out = OutputFile::create_unnamed();
    EXPECT_EQ(std::system("test -z \"$(ls -A)\""), 0) << "the named file was left";
    EXPECT_EQ(round_trip(*out, "1\r\n 7 "), "1\r\n 7 ");
  }
  for (auto [err, message] : {std::pair{EACCES, "EInOutError: Access denied"},
                              std::pair{EROFS, "EInOutError: Access denied"},
                              std::pair{ENOSPC, "EInOutError: Disk Full"}}) {
    SCOPED_TRACE(err);
    inject_file_failure(1, err);
    EXPECT_EQ(failure_of([] { OutputFile::create_unnamed(); }), message);
    EXPECT_EQ(std::system("test -z \"$(ls -A)\""), 0);
  }
}

TEST_F(FilesTest, OpenDataAcceptsOnlyRegularFiles) {
  put("data.txt", "VGA\n");
  ASSERT_EQ(symlink("data.txt", "link.txt"), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("folder", "folder-link"), 0);

  struct Case {
    const char* name;
    bool opens;
    int err;
  };
  const Case cases[] = {
      {"data.txt", true, 0},          {"link.txt", true, 0},
      {"missing.txt", false, ENOENT}, {"folder", false, EISDIR},
      {"folder-link", false, EISDIR}, {"fifo", false, ENXIO},
      {"/dev/null", false, ENXIO},    {"", false, ENOENT},
      {" ", false, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A named pipe without a writer would block an ordinary open: run it in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGALRM, SIG_DFL);  // the alarm ends a child that blocks, however the tests started
      alarm(5);
      int err = -1;
      auto file = InputFile::open_data(c.name, err);
      bool ok = (file != nullptr) == c.opens && err == c.err;
      if (ok && file) ok = read_all(*file) == "VGA\n";
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "open_data blocked or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST_F(FilesTest, FailedCallsGiveTheMappedMessages) {
  std::string long_name(300, 'n');
  EXPECT_EQ(failure_of([] { InputFile::open("missing.txt"); }), "EInOutError: File not found");
  EXPECT_EQ(failure_of([&] { InputFile::open(long_name); }), "EInOutError: Invalid filename");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  EXPECT_EQ(failure_of([] { OutputFile::create("folder"); }), "EInOutError: Access denied");
  EXPECT_EQ(failure_of([] { OutputFile::create("nofolder/x.txt"); }),
            "EInOutError: File not found");
}

TEST_F(FilesTest, WriteToAFullDeviceIsDiskFull) {
  auto out = OutputFile::create("/dev/full");
  out->write("x");
  EXPECT_EQ(failure_of([&] { out->flush(); }), "EInOutError: Disk Full");
  auto closing = OutputFile::create("/dev/full");
  closing->write("y");
  EXPECT_EQ(failure_of([&] { closing->close(); }), "EInOutError: Disk Full");
}

TEST(ErrnoMapping, SpotChecks) {
  struct Case {
    int err;
    const char* message;
  };
  const Case cases[] = {
      {ENOENT, "File not found"},
      {ENOTDIR, "Invalid filename"},
      {ENAMETOOLONG, "Invalid filename"},
      {EMFILE, "Too many open files"},
      {EACCES, "Access denied"},
      {EISDIR, "Access denied"},
      {EROFS, "Access denied"},
      {EBADF, "Invalid file handle"},
      {ENOSPC, "Disk Full"},
      {EDQUOT, "Disk Full"},
      {EIO, "Unknown Run-Time error : 005"},
      {EPIPE, "Unknown Run-Time error : 032"},
      {ENXIO, "Unknown Run-Time error : 006"},
  };
  for (const Case& c : cases) {
    text::RunError e = text::os_error(c.err);
    EXPECT_EQ(e.class_name(), "EInOutError") << c.err;
    EXPECT_EQ(e.message(), c.message) << c.err;
  }
}

// The operations in order: open (1), status query (2), lock (3), truncation (4), write (5),
// flush (6), close (7). Each failing in turn gives the injected errno's message, after the
// earlier ones succeeded.
TEST_F(FilesTest, InjectedFailureHitsTheNthOperation) {
  struct Case {
    long nth;
    int err;
    const char* message;
  };
  const Case cases[] = {
      {1, ENOENT, "EInOutError: File not found"},
      {2, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {3, ENOLCK, "EInOutError: Unknown Run-Time error : 037"},
      {4, EFBIG, "EInOutError: Disk Full"},
      {5, ENOSPC, "EInOutError: Disk Full"},
      {6, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {7, EACCES, "EInOutError: Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    put("out.txt", "kept until the truncation");
    inject_file_failure(c.nth, c.err);
    long reached = 0;
    std::string failure = failure_of([&] {
      auto out = OutputFile::create("out.txt");
      reached = 4;
      out->write("abc");
      reached = 5;
      out->flush();
      reached = 6;
      out->close();
      reached = 7;
    });
    EXPECT_EQ(failure, c.message);
    EXPECT_EQ(reached, c.nth <= 4 ? 0 : c.nth - 1);
    EXPECT_EQ(file_operations_counted(), c.nth);
    if (c.nth <= 4) {
      EXPECT_EQ(get("out.txt"), "kept until the truncation");
    }
  }
  // Fired once: the next operations succeed.
  inject_file_failure(1, EIO);
  EXPECT_NE(failure_of([] { OutputFile::create("a.txt"); }), "no failure");
  EXPECT_EQ(failure_of([] { OutputFile::create("b.txt")->close(); }), "no failure");
}

TEST_F(FilesTest, InjectedFailureReachesReadsAndTheDataOpen) {
  put("data.txt", "12 6\n");
  inject_file_failure(2, EIO);  // open, then the first read
  auto in = InputFile::open("data.txt");
  EXPECT_EQ(failure_of([&] { in->peek(); }), "EInOutError: Unknown Run-Time error : 005");

  inject_file_failure(1, EMFILE);
  int err = 0;
  EXPECT_EQ(InputFile::open_data("data.txt", err), nullptr);
  EXPECT_EQ(err, EMFILE);
  EXPECT_NE(InputFile::open_data("data.txt", err), nullptr);
  EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace gt::platform
