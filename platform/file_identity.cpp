// A file's identity from its status.
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace gt::platform {

// Copies the fields that same_as() compares out of a status the caller has already filled.
FileIdentity identity_of(const struct stat& st) {
  // Positional: the order must match FileIdentity's fields, with `known` first.
  return {true,
          static_cast<uint64_t>(st.st_dev),
          static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec),
          static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace gt::platform
