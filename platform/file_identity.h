// Which file a descriptor is open on: two names of one file (a hard link, a symbolic link) have
// the same identity. A file system that passes another one through (a FUSE mount such as
// bindfs) shows the same inode under a device number of its own, so an equal inode number with
// an equal size and modification time, to the nanosecond, also counts as the same file.
#pragma once

#include <cstdint>

struct stat;

namespace gt::platform {

struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  bool same_as(const FileIdentity& other) const {
    if (!known || !other.known || inode != other.inode) return false;
    return device == other.device ||
           (size == other.size && modified_seconds == other.modified_seconds &&
            modified_nanoseconds == other.modified_nanoseconds);
  }
};

// The identity of the file whose status `st` holds.
FileIdentity identity_of(const struct stat& st);

}  // namespace gt::platform
