// Name resolution one component at a time: every entry is looked at without following it, a
// symbolic link is checked against the sticky-folder rule and its text walked in its place.
#include "platform/file_names.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "platform/system_calls.h"

namespace gt::platform {
namespace {

// As many links as the kernel follows in one name before it gives ELOOP.
constexpr int kMaxLinks = 40;

// Puts the components of `path` in front of `rest`, in their order; empty ones are dropped.
void push_components(const std::string& path, std::deque<std::string>& rest) {
  std::deque<std::string> parts;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  rest.insert(rest.begin(), parts.begin(), parts.end());
}

// A link in a sticky, world-writable folder is followed only when it belongs to the folder's
// owner or to the running user.
int check_link_owner(int folder, const struct stat& link) {
  struct stat dir;
  if (sys::fstat(folder, &dir) != 0) return errno;
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((dir.st_mode & shared) != shared) return 0;
  if (link.st_uid == dir.st_uid || link.st_uid == geteuid()) return 0;
  return EACCES;
}

}  // namespace

int resolve_name(const std::string& name, ResolvedName& out) {
  out = ResolvedName();
  if (name.empty()) return ENOENT;
  if (name.size() >= PATH_MAX) return ENAMETOOLONG;
  // A name ending in "/" names a folder, which is never a file to write.
  if (name.back() == '/') return EISDIR;

  const int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  Descriptor folder(sys::open(name[0] == '/' ? "/" : ".", kFolderFlags));
  if (folder.get() < 0) return errno;
  std::deque<std::string> rest;
  push_components(name, rest);
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    if (part == "." || part == "..") {
      if (last) return EISDIR;
      if (part == "..") {
        folder.reset(sys::openat(folder.get(), "..", kFolderFlags));
        if (folder.get() < 0) return errno;
      }
      continue;
    }

    struct stat st;
    if (sys::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        out.folder_ = std::move(folder);
        out.leaf_ = part;
        return 0;
      }
      return errno;
    }

    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return ELOOP;
      if (int err = check_link_owner(folder.get(), st)) return err;
      if (sys::on_proc(folder.get())) {
        // The kernel's own links to open files and to the process's folders.
        Descriptor target(sys::openat(folder.get(), part.c_str(), O_PATH | O_CLOEXEC));
        if (target.get() < 0) return errno;
        if (last) {
          out.leaf_ = part;
          out.file_ = std::move(target);
          return 0;
        }
        struct stat ts;
        if (sys::fstat(target.get(), &ts) != 0) return errno;
        if (!S_ISDIR(ts.st_mode)) return ENOTDIR;
        folder = std::move(target);
        continue;
      }
      char text[PATH_MAX];
      const ssize_t n = sys::readlinkat(folder.get(), part.c_str(), text, sizeof text);
      if (n < 0) return errno;
      if (n == 0) return ENOENT;
      if (static_cast<std::size_t>(n) >= sizeof text) return ENAMETOOLONG;
      const std::string target(text, static_cast<std::size_t>(n));
      if (target[0] == '/') {
        folder.reset(sys::open("/", kFolderFlags));
        if (folder.get() < 0) return errno;
      }
      // A link whose text ends in "/" leads to a folder.
      if (last && target.back() == '/') return EISDIR;
      push_components(target, rest);
      if (rest.empty()) return EISDIR;  // a link to "/"
      continue;
    }

    if (last) {
      Descriptor file(sys::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (file.get() < 0) return errno;
      out.folder_ = std::move(folder);
      out.leaf_ = part;
      out.file_ = std::move(file);
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    folder.reset(sys::openat(folder.get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
    if (folder.get() < 0) return errno;
  }
  return EISDIR;  // "/" or a name of "." components: a folder
}

}  // namespace gt::platform
