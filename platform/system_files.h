// The small files through which the kernel tells about the machine and the process (/proc,
// /sys), read one way, and the one rule for the whole numbers they hold. The data file and its
// counts are read elsewhere, by the reading rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gt::platform {

// Reads the file at `path` whole, at most `limit` bytes of it. Nothing when it cannot be opened
// or read, or when it holds more than `limit` bytes; errno then tells why (ENOENT for no file,
// EISDIR for a folder, EFBIG for a longer file). Reads that a signal interrupts are made again.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit);

// The usual bound of read_small_file for a file of one value or a few lines.
constexpr std::size_t kSmallFileLimit = std::size_t{1} << 20;

// A whole number as the kernel writes it: digits in `base` (10 or 16, no "0x"), with nothing
// around them but spaces, tabs and line ends. Nothing for an empty text, a sign, anything else
// ("max" included) and a value above UINT64_MAX.
std::optional<uint64_t> parse_system_number(std::string_view text, unsigned base = 10);

// The same rule with a leading minus sign allowed, for identifiers that the kernel writes as -1
// when it does not know them (a processor's package, say). Nothing outside the range of int64_t.
std::optional<int64_t> parse_system_signed(std::string_view text);

}  // namespace gt::platform
