// The process's one instance of the test seams.
#include "platform/test_seams.h"

namespace gt::platform {

TestSeams& test_seams() {
  static TestSeams seams;
  return seams;
}

}  // namespace gt::platform
