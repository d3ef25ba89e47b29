// The command line. A run takes no arguments and ignores any it is given, except that a sole
// "--help" or "--version" asks for the usage or the version instead of a run.
#pragma once

#include <optional>
#include <string>

namespace gt::frontend {

// The text to print, with its line ends, in place of a run for the arguments `argv[0..argc)`;
// nothing when the run goes ahead.
std::optional<std::string> informational_text(int argc, const char* const* argv);

}  // namespace gt::frontend
