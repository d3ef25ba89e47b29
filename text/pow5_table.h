// The powers of five of the 128-bit conversion path, 5^-512 .. 5^512, each as a 128-bit mantissa
// and a power of two. Built once, exactly, with GMP on first use.
#pragma once

#include <cstdint>

namespace gt::text::detail {

// 5^e ~ mantissa * 2^exp2 with the mantissa in [2^127, 2^128); exact when 5^e fits 128 bits.
struct Pow5 {
  uint64_t hi;
  uint64_t lo;
  int32_t exp2;
  bool exact;
};

// Every result of the table's range is a normal extended value: 10^-512 and 10^(28+512) lie
// well inside the exponent range, so the wide path never meets denormals or overflow.
constexpr int kWideMin = -512;
constexpr int kWideMax = 512;

// The table, entry e - kWideMin for 5^e.
const Pow5* pow5_table();

}  // namespace gt::text::detail
