// A name for a new file of the run in a shared folder that no other run picks: a hidden name,
// ".gauss-totale-" and six random characters. The caller still creates the file exclusively and
// takes another name when one is taken.
#pragma once

#include <string>

namespace gt::platform {

std::string unique_name();

}  // namespace gt::platform
