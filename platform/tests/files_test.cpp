// Files: buffered writing, report files that keep the data file, are replaced whole or written
// in place under a lock, refuse planted links, the unnamed scratch file, data files that must be
// regular, and every failure of a file operation.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/cleanup_registry.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/test_seams.h"
#include "testsupport/temp_folder.h"
#include "testsupport/unprivileged_user.h"
#include "text/run_error.h"

namespace gt::platform {
namespace {

// Each test runs in a fresh folder of its own.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { test_seams().file_failure.fail(0, 0); }
  void TearDown() override { test_seams().file_failure.fail(0, 0); }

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
  static ino_t inode_of(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  static mode_t mode_of(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The folder's entries, sorted, one blank between them.
  static std::string names() {
    std::vector<std::string> all;
    DIR* dir = opendir(".");
    while (dirent* e = dir ? readdir(dir) : nullptr) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        all.push_back(e->d_name);
      }
    }
    if (dir) closedir(dir);
    std::sort(all.begin(), all.end());
    std::string joined;
    for (const std::string& n : all) joined += (joined.empty() ? "" : " ") + n;
    return joined;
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

// A file with other hard links is written in place: every name keeps showing the one file.
TEST_F(FilesTest, AFileWithOtherLinksIsWrittenInPlaceAndEmptiedOnlyOnceItIsLocked) {
  put("report.txt", "an older and longer report");
  ASSERT_EQ(link("report.txt", "other-name.txt"), 0);
  const ino_t inode = inode_of("report.txt");
  auto out = OutputFile::create("report.txt");
  EXPECT_FALSE(out->replaces_whole());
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
  EXPECT_EQ(get("other-name.txt"), "new");
  EXPECT_EQ(inode_of("report.txt"), inode);
}

// Regression: the older report was emptied first and written in place, so a run that ended
// part way left half a report and lost the complete one.
TEST_F(FilesTest, ARegularFileIsReplacedWholeOnlyWhenClosed) {
  const std::string older = "an older, complete report\r\n";
  put("report.txt", older);
  const ino_t inode = inode_of("report.txt");
  {
    auto out = OutputFile::create("report.txt");
    EXPECT_TRUE(out->replaces_whole());
    out->write(std::string(200000, 'x'));  // past the buffer: bytes reach the new file
    out->flush();
    // Not locked: a second run writes its own replacement meanwhile.
    int other = open("report.txt", O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
    EXPECT_EQ(get("report.txt"), older);
    EXPECT_EQ(names(), "report.txt");
  }  // dropped without close(): as a failure part way
  EXPECT_EQ(get("report.txt"), older);
  EXPECT_EQ(names(), "report.txt");
  EXPECT_EQ(inode_of("report.txt"), inode);

  auto out = OutputFile::create("report.txt");
  out->write("new");
  out->close();
  EXPECT_EQ(get("report.txt"), "new");
  EXPECT_NE(inode_of("report.txt"), inode);
  EXPECT_EQ(names(), "report.txt");
}

// Two writers at once: each replaces the file whole and the later rename wins.
TEST_F(FilesTest, TwoWritersAtOnceEachReplaceTheFileWhole) {
  put("report.txt", "older");
  auto first = OutputFile::create("report.txt");
  auto second = OutputFile::create("report.txt");
  first->write(std::string(100000, '1'));
  second->write(std::string(70000, '2'));
  second->close();
  EXPECT_EQ(get("report.txt"), std::string(70000, '2'));
  first->close();
  EXPECT_EQ(get("report.txt"), std::string(100000, '1'));
  EXPECT_EQ(names(), "report.txt");
}

// A new file would not carry the older file's access control list: such a file is written in
// place, and keeps the list.
TEST_F(FilesTest, AFileWithAnAccessControlListIsWrittenInPlace) {
  put("report.txt", "older");
  // The kernel's form of the list user::rw-, user:65534:r--, group::r--, mask::r--, other::r--.
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct {
    uint32_t version = 2;
    Entry entries[5] = {
        {0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 4, ~0u}};
  } acl;
  if (setxattr("report.txt", "system.posix_acl_access", &acl, sizeof acl, 0) != 0) {
    GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
  }
  const ino_t inode = inode_of("report.txt");
  auto out = OutputFile::create("report.txt");
  EXPECT_FALSE(out->replaces_whole());
  out->write("new");
  out->close();
  EXPECT_EQ(get("report.txt"), "new");
  EXPECT_EQ(inode_of("report.txt"), inode);
  EXPECT_GT(getxattr("report.txt", "system.posix_acl_access", nullptr, 0), 0);
}

TEST_F(FilesTest, ANewFileTakesTheUmaskAndAReplacementTheOlderFilesMode) {
  const mode_t old_mask = umask(027);
  auto fresh = OutputFile::create("fresh.txt");
  fresh->close();
  EXPECT_EQ(mode_of("fresh.txt"), 0640u);
  umask(old_mask);
  put("report.txt", "older");
  ASSERT_EQ(chmod("report.txt", 0604), 0);
  auto out = OutputFile::create("report.txt");
  out->close();
  EXPECT_EQ(mode_of("report.txt"), 0604u);
}

// Root may give the new file any owner: the older file's owner and group are kept.
TEST_F(FilesTest, AReplacementKeepsTheOlderFilesOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  put("report.txt", "older");
  ASSERT_EQ(chown("report.txt", 65534, 65534), 0);
  ASSERT_EQ(chmod("report.txt", 0640), 0);
  const ino_t inode = inode_of("report.txt");
  auto out = OutputFile::create("report.txt");
  out->write("new");
  out->close();
  struct stat st;
  ASSERT_EQ(stat("report.txt", &st), 0);
  EXPECT_NE(st.st_ino, inode);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(get("report.txt"), "new");
}

// What an unprivileged user meets, in a child that drops to uid and gid 65534: a file it may
// not write is refused before anything changes; a file whose owner it cannot keep, or in a
// folder that refuses it a new file, is written in place. The child works in a folder under
// /tmp, which that user can enter wherever the system's temporary folder lies.
TEST_F(FilesTest, AsAnUnprivilegedUserReplacementGivesWayToWritingInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set up another user's files";
  const testsupport::WorkingFolder shared(testsupport::kSharedTempFolder);
  ASSERT_EQ(chmod(".", 0777), 0);
  const std::string not_reached = testsupport::why_unprivileged_user_cannot_run(shared.path());
  if (!not_reached.empty()) GTEST_SKIP() << not_reached;
  ASSERT_EQ(mkdir("closed", 0755), 0);  // root's folder: no new file for the user
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    const char* expected;  // "in place", "whole" or the failure
  };
  const Case cases[] = {
      {"read-only.txt", 65534, 0444, "EInOutError: Access denied"},
      {"roots-but-writable.txt", 0, 0666, "in place"},
      {"closed/users.txt", 65534, 0644, "in place"},
      {"users.txt", 65534, 0644, "whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, "older");
    ASSERT_EQ(chown(c.name, c.owner, c.owner), 0);
    ASSERT_EQ(chmod(c.name, c.mode), 0);
    const ino_t inode = inode_of(c.name);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!testsupport::become_unprivileged_user()) _exit(3);
      std::string outcome;
      const std::string failure = failure_of([&] {
        auto out = OutputFile::create(c.name);
        outcome = out->replaces_whole() ? "whole" : "in place";
        out->write("new");
        out->close();
      });
      if (failure != "no failure") outcome = failure;
      _exit(outcome == c.expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not become uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const bool failed = c.expected[0] == 'E';
    EXPECT_EQ(get(c.name), failed ? "older" : "new");
    if (std::string(c.expected) == "whole") {
      EXPECT_NE(inode_of(c.name), inode);
    } else {
      EXPECT_EQ(inode_of(c.name), inode);
    }
  }
}

// Regression: in a sticky, world-writable folder a link that another user planted was followed,
// and root's report replaced the file it pointed at.
TEST_F(FilesTest, ALinkOfAnotherUserInAStickyFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  ASSERT_EQ(mkdir("shared", 0777), 0);
  ASSERT_EQ(chmod("shared", 01777), 0);
  put("secret.txt", "root's own\n");
  ASSERT_EQ(symlink("../secret.txt", "shared/planted.txt"), 0);
  ASSERT_EQ(lchown("shared/planted.txt", 65534, 65534), 0);
  ASSERT_EQ(symlink("planted.txt", "shared/own.txt"), 0);         // own link, then a planted one
  ASSERT_EQ(symlink("shared/planted.txt", "via-folder.txt"), 0);  // outside, then planted
  ASSERT_EQ(symlink("../secret.txt", "shared/mine.txt"), 0);      // root's own link
  for (const char* name : {"shared/planted.txt", "shared/own.txt", "via-folder.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failure_of([&] { OutputFile::create(name)->close(); }), "EInOutError: Access denied");
  }
  EXPECT_EQ(get("secret.txt"), "root's own\n");
  // In a folder that is not sticky, the same link is followed.
  ASSERT_EQ(chmod("shared", 0777), 0);
  auto through = OutputFile::create("shared/planted.txt");
  through->write("allowed");
  through->close();
  EXPECT_EQ(get("secret.txt"), "allowed");
  ASSERT_EQ(chmod("shared", 01777), 0);
  // One's own link is followed: the target is replaced whole and the link stays a link.
  auto out = OutputFile::create("shared/mine.txt");
  EXPECT_TRUE(out->replaces_whole());
  out->write("mine");
  out->close();
  EXPECT_EQ(get("secret.txt"), "mine");
  EXPECT_EQ(get("shared/mine.txt"), "mine");
  struct stat st;
  ASSERT_EQ(lstat("shared/mine.txt", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(names(), "secret.txt shared via-folder.txt");
}

// A link through /proc, such as /dev/stdout, reaches the open file itself, written in place.
TEST_F(FilesTest, DevStdoutIsWrittenInPlace) {
  put("captured.txt", "older");
  const ino_t inode = inode_of("captured.txt");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = open("captured.txt", O_WRONLY);
    if (fd < 0 || dup2(fd, 1) != 1) _exit(3);
    std::string outcome = failure_of([] {
      auto out = OutputFile::create("/dev/stdout");
      if (out->replaces_whole()) throw text::os_error(EEXIST);
      out->write("through stdout");
      out->close();
    });
    _exit(outcome == "no failure" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(get("captured.txt"), "through stdout");
  EXPECT_EQ(inode_of("captured.txt"), inode);
}

// Where the file system has no unnamed files, the replacement has a hidden name from its
// creation: gone after the rename, after a failure, and at exit (the hooks of signals and
// failures remove it).
TEST_F(FilesTest, ANamedReplacementIsRemovedOnEveryWayOut) {
  put("report.txt", "older");
  // The name's resolution (3), the older file's status, opening and flags (5), then the creation
  // fails.
  test_seams().file_failure.fail(9, EOPNOTSUPP);
  {
    auto out = OutputFile::create("report.txt");
    EXPECT_EQ(names().size(), std::string("report.txt .gauss-totale-XXXXXX").size()) << names();
    out->write("new");
    out->close();
  }
  EXPECT_EQ(names(), "report.txt");
  EXPECT_EQ(get("report.txt"), "new");

  test_seams().file_failure.fail(9, EOPNOTSUPP);
  {
    auto out = OutputFile::create("report.txt");
    out->write("lost");
    remove_scratch_file();  // what a signal's exit hooks do
    EXPECT_EQ(names(), "report.txt");
  }
  EXPECT_EQ(get("report.txt"), "new");
}

TEST(FileIdentityTest, ASameInodeUnderAnotherDeviceIsTheSameFileWhenSizeAndTimeAgree) {
  const FileIdentity data{true, 10, 77, 512, 1700000000, 123456789};
  FileIdentity other = data;
  EXPECT_TRUE(other.same_as(data));
  other.device = 44;  // the same file shown through a FUSE mount
  EXPECT_TRUE(other.same_as(data));
  for (auto change : {+[](FileIdentity& f) { f.size += 1; },
                      +[](FileIdentity& f) { f.modified_nanoseconds += 1; },
                      +[](FileIdentity& f) { f.modified_seconds += 1; },
                      +[](FileIdentity& f) { f.inode += 1; }}) {
    FileIdentity changed = other;
    change(changed);
    EXPECT_FALSE(changed.same_as(data));
  }
  FileIdentity same_device = data;
  same_device.size = 1;  // one device: the inode alone decides
  EXPECT_TRUE(same_device.same_as(data));
  EXPECT_FALSE(FileIdentity{}.same_as(FileIdentity{}));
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
    test_seams().file_failure.fail(1, err);
    auto out = OutputFile::create_unnamed();
    EXPECT_EQ(std::system("test -z \"$(ls -A)\""), 0) << "the named file was left";
    EXPECT_EQ(round_trip(*out, "1\r\n 7 "), "1\r\n 7 ");
  }
  for (auto [err, message] : {std::pair{EACCES, "EInOutError: Access denied"},
                              std::pair{EROFS, "EInOutError: Access denied"},
                              std::pair{ENOSPC, "EInOutError: Disk Full"}}) {
    SCOPED_TRACE(err);
    test_seams().file_failure.fail(1, err);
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

struct InjectionCase {
  long nth;
  int err;
  const char* message;
};

// Creates `name`, writes "abc" (into the buffer: no operation), flushes and closes, with the
// `nth` operation failing; returns the failure and how many of create, write, flush and close
// went through.
std::pair<std::string, long> write_with_failure(const std::string& name, const InjectionCase& c) {
  test_seams().file_failure.fail(c.nth, c.err);
  long reached = 0;
  std::string failure = failure_of([&] {
    auto out = OutputFile::create(name);
    reached = 1;
    out->write("abc");
    reached = 2;
    out->flush();
    reached = 3;
    out->close();
    reached = 4;
  });
  return {failure, reached};
}

// How far a failure at `nth` lets create(), write(), flush() and close() go, for a run whose
// create() takes `create` operations and whose flush is the one after them.
long reached_before(long nth, long create) {
  if (nth <= create) return 0;
  return nth == create + 1 ? 2 : 3;
}

// A file replaced whole, in order: the name's resolution (the working folder's open (1), the
// entry's status (2), its O_PATH open (3)), the older file's status (4), its opening for writing
// (5), its status through that descriptor (6), its flags read (7) and set (8), the new file's
// creation (9), its status (10), its permission bits (11), the flush's write (12), the new file's
// sync (13), its link (14), the rename (15), the folder's open (16) and sync (17), the close
// (18). Each failing in turn gives the injected errno's message after the earlier ones
// succeeded; up to the rename the older file stays as it was and nothing else is left.
TEST_F(FilesTest, InjectedFailureHitsTheNthOperationOfAReplacement) {
  const InjectionCase cases[] = {
      {1, ENOENT, "EInOutError: File not found"},
      {2, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {3, EACCES, "EInOutError: Access denied"},
      {4, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {5, EACCES, "EInOutError: Access denied"},
      {6, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {7, ENXIO, "EInOutError: Unknown Run-Time error : 006"},
      {8, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {9, ENOSPC, "EInOutError: Disk Full"},
      {10, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {11, EPERM, "EInOutError: Access denied"},
      {12, ENOSPC, "EInOutError: Disk Full"},
      {13, ENOSPC, "EInOutError: Disk Full"},
      {14, EMLINK, "EInOutError: Unknown Run-Time error : 031"},
      {15, EACCES, "EInOutError: Access denied"},
      {16, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {17, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {18, EACCES, "EInOutError: Access denied"},
  };
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(c.nth);
    put("out.txt", "kept until the rename");
    auto [failure, reached] = write_with_failure("out.txt", c);
    EXPECT_EQ(failure, c.message);
    EXPECT_EQ(reached, reached_before(c.nth, 11));
    EXPECT_EQ(test_seams().file_failure.counted, c.nth);
    EXPECT_EQ(get("out.txt"), c.nth <= 15 ? "kept until the rename" : "abc");
    EXPECT_EQ(names(), "out.txt");
  }
  // Fired once: the next operations succeed.
  test_seams().file_failure.fail(1, EIO);
  EXPECT_NE(failure_of([] { OutputFile::create("a.txt"); }), "no failure");
  EXPECT_EQ(failure_of([] { OutputFile::create("b.txt")->close(); }), "no failure");
}

// A file written in place (it has another hard link), in order: the name's resolution (1-3),
// the older file's status (4), its opening for writing (5), its status (6), its flags (7, 8),
// the lock (9), the truncation (10), the flush's write (11), the close (12).
TEST_F(FilesTest, InjectedFailureHitsTheNthOperationInPlace) {
  const InjectionCase cases[] = {
      {1, ENOENT, "EInOutError: File not found"},
      {2, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {3, EACCES, "EInOutError: Access denied"},
      {4, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {5, EACCES, "EInOutError: Access denied"},
      {6, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {7, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {8, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {9, EIO, "EInOutError: Unknown Run-Time error : 005"},
      {10, EFBIG, "EInOutError: Disk Full"},
      {11, ENOSPC, "EInOutError: Disk Full"},
      {12, EACCES, "EInOutError: Access denied"},
  };
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(c.nth);
    put("out.txt", "kept until the truncation");
    ASSERT_EQ(link("out.txt", "link.txt"), 0);
    auto [failure, reached] = write_with_failure("out.txt", c);
    EXPECT_EQ(failure, c.message);
    EXPECT_EQ(reached, reached_before(c.nth, 10));
    EXPECT_EQ(test_seams().file_failure.counted, c.nth);
    if (c.nth <= 10) {
      EXPECT_EQ(get("link.txt"), "kept until the truncation");
    }
    ASSERT_EQ(unlink("link.txt"), 0);
  }
}

// A file system without locks (ENOLCK from the lock) is written unlocked.
TEST_F(FilesTest, ALockThatTheFileSystemCannotTakeIsGoneWithout) {
  put("out.txt", "older");
  ASSERT_EQ(link("out.txt", "link.txt"), 0);
  auto [failure, reached] = write_with_failure("out.txt", {9, ENOLCK, nullptr});
  EXPECT_EQ(failure, "no failure");
  EXPECT_EQ(reached, 4);
  EXPECT_EQ(get("link.txt"), "abc");
}

// A new file: the working folder's open (1), the entry looked for (2), the creation (3), the
// flush's write (4), the sync (5), the link (6), the rename (7), the folder's open (8) and sync
// (9), the close (10); up to the rename nothing is left.
TEST_F(FilesTest, InjectedFailureLeavesNoNewFileBeforeTheRename) {
  for (long nth = 1; nth <= 10; ++nth) {
    SCOPED_TRACE(nth);
    auto [failure, reached] = write_with_failure("new.txt", {nth, ENOSPC, nullptr});
    EXPECT_EQ(failure, "EInOutError: Disk Full");
    EXPECT_EQ(test_seams().file_failure.counted, nth);
    EXPECT_EQ(names(), nth <= 7 ? "" : "new.txt");
    unlink("new.txt");
  }
}

TEST_F(FilesTest, InjectedFailureReachesReadsAndTheDataOpen) {
  put("data.txt", "12 6\n");
  test_seams().file_failure.fail(2, EIO);  // open, then the first read
  auto in = InputFile::open("data.txt");
  EXPECT_EQ(failure_of([&] { in->peek(); }), "EInOutError: Unknown Run-Time error : 005");

  test_seams().file_failure.fail(1, EMFILE);
  int err = 0;
  EXPECT_EQ(InputFile::open_data("data.txt", err), nullptr);
  EXPECT_EQ(err, EMFILE);
  EXPECT_NE(InputFile::open_data("data.txt", err), nullptr);
  EXPECT_EQ(err, 0);
}

}  // namespace
}  // namespace gt::platform
