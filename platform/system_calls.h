// The layer's one table of system calls: every call that a file or a name operation makes goes
// through one function here, which takes the arguments and gives the result and errno of the
// call it wraps. The counted calls are the one place of the test seam's file failures
// (test_seams().file_failure): each counts as one file operation, and the one that is to fail
// returns -1 with the injected errno instead of reaching the kernel. The quiet calls (a release,
// a removal at exit, a probe whose failure only means "no") reach the kernel every time, uncounted,
// and leave errno as it was. Interrupted calls are made again where retry_on_eintr says so.
// Every function is async-signal-safe, so that the exit hooks may use them from a handler.
//
// The seam's test pauses are made here too (test_seams().report_pause): once the first bytes
// reach a file that openat() created (the layer creates only a report's replacement so), and
// right after a rename (the layer renames only a replacement over its report).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>

struct stat;

namespace gt::platform::sys {

// ---- Counted ----
int open(const char* path, int flags, mode_t mode = 0) noexcept;
int openat(int folder, const char* path, int flags, mode_t mode = 0) noexcept;
int close(int fd) noexcept;  // EINTR counts as closed (Linux releases the descriptor)
int fstat(int fd, struct stat* st) noexcept;
int fstatat(int folder, const char* path, struct stat* st, int flags) noexcept;
ssize_t readlinkat(int folder, const char* path, char* text, std::size_t size) noexcept;
int get_flags(int fd) noexcept;             // fcntl(F_GETFL)
int set_flags(int fd, int flags) noexcept;  // fcntl(F_SETFL)
ssize_t read(int fd, void* buffer, std::size_t size) noexcept;
// The whole of `size` bytes through the one write loop (write_all.h), as one operation: returns
// 0 or the errno of the failure; `written` gets the bytes that went out.
int write_file(int fd, const char* data, std::size_t size, std::size_t* written) noexcept;
int fsync(int fd) noexcept;
int flock(int fd, int operation) noexcept;
int ftruncate(int fd, off_t length) noexcept;
off_t lseek(int fd, off_t offset, int whence) noexcept;
int fchown(int fd, uid_t owner, gid_t group) noexcept;
int fchmod(int fd, mode_t mode) noexcept;
int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept;
int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept;
int unlink(const char* path) noexcept;
int mkostemp(char* name_template, int flags) noexcept;

// ---- Quiet ----
void release(int fd) noexcept;                               // close(2), outcome unread
void remove_quietly(int folder, const char* name) noexcept;  // unlinkat(2), outcome unread
bool exists(const char* path) noexcept;                      // access(F_OK)
bool on_proc(int fd) noexcept;                               // fstatfs(2) finds /proc's file system
bool has_attribute(int fd, const char* name) noexcept;       // fgetxattr(2) finds a value
bool working_folder(char* path, std::size_t size) noexcept;  // getcwd(3)
// pthread_sigmask(3): the calling thread's signal mask.
int signal_mask(int how, const sigset_t* set, sigset_t* old) noexcept;

}  // namespace gt::platform::sys
