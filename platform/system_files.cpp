// Reading a system file whole through the system calls, and the digits of its numbers.
#include "platform/system_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"

namespace gt::platform {

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  const int fd = retry_on_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  int err = 0;
  for (;;) {
    // A read may return fewer bytes than asked for, so only a return of 0 counts as the end of the
    // file.
    const ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    // The text never grows past `limit`, so the subtraction cannot wrap. A file of exactly `limit`
    // bytes passes, since the next read returns 0.
    if (static_cast<std::size_t>(n) > limit - text.size()) {
      err = EFBIG;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (err != 0) {
    // Set only after close(), which may change errno itself.
    errno = err;
    return std::nullopt;
  }
  return text;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's characters, valid only as long as they are.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above either base, so the caller's `d >= base` test turns it down.
  return 99;
}

}  // namespace

std::optional<uint64_t> parse_system_number(std::string_view text, unsigned base) {
  const std::string_view digits = trimmed(text);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    const unsigned d = static_cast<unsigned>(digit_value(c));
    if (d >= base) return std::nullopt;
    // Tested before multiplying, as unsigned overflow would wrap silently. In base 10, after
    // 1844674407370955161 a 5 still fits (UINT64_MAX), but a 6 lowers the bound to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - d) / base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

std::optional<int64_t> parse_system_signed(std::string_view text) {
  std::string_view digits = trimmed(text);
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  // A sign stands right before its digits.
  if (digits.empty() || is_blank(digits.front())) return std::nullopt;
  // A second minus sign fails here, as it is no digit.
  const std::optional<uint64_t> magnitude = parse_system_number(digits);
  if (!magnitude || *magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  const int64_t value = static_cast<int64_t>(*magnitude);
  // The magnitude is at most INT64_MAX, so negating it cannot overflow.
  return negative ? -value : value;
}

}  // namespace gt::platform
