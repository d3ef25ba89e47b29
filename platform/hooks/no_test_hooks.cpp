// The program proper: no setting comes from the environment.
#include "platform/test_hooks.h"

namespace gt::platform {

void apply_test_hooks() {}

}  // namespace gt::platform
