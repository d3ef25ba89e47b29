// Standard input as a source of bytes for the reading rules (text/source.h). An interrupted read
// is made again, and a descriptor inherited in non-blocking mode is waited on for its next
// bytes; any other failure throws gt::text::RunError.
#pragma once

#include <cstddef>

#include "text/source.h"

namespace gt::platform {

class StdinSource : public text::Source {
 public:
  StdinSource() : Source(1 << 12) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override;
};

}  // namespace gt::platform
