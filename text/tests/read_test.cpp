// Reading rules: real and count tokens, the end of the data, token splitting, text fields,
// characters and line ends, and the agreement of the fast conversion paths with the exact one.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testsupport/bits.h"
#include "text/read_decimal.h"
#include "text/text.h"

namespace gt::text {
namespace {

using detail::Decimal;
using testsupport::bits;

#define EXPECT_SAME_BITS(actual, expected) EXPECT_EQ(bits(actual), bits(expected))

// Reads one real from the text alone and from the text followed by enough blanks for the
// eight-bytes-at-a-time scanner to take it straight from the buffer; both must agree.
long double read_real_from(const std::string& text) {
  MemorySource in(text);
  long double value = read_real(in);
  MemorySource padded(text + std::string(80, ' '));
  EXPECT_EQ(bits(read_real(padded)), bits(value)) << "padded " << text;
  return value;
}

bool real_fails(const std::string& text);

uint32_t read_count_from(const std::string& text) {
  MemorySource in(text);
  return read_count(in);
}

bool fails_with_invalid_input(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& e) {
    return std::string(e.what()) == "EInOutError: Invalid input";
  }
  return false;
}

bool real_fails(const std::string& text) {
  MemorySource in(text);
  MemorySource padded(text + std::string(80, ' '));
  return fails_with_invalid_input([&] { read_real(in); }) &&
         fails_with_invalid_input([&] { read_real(padded); });
}

const long double kInf = std::numeric_limits<long double>::infinity();

TEST(ReadReal, AcceptedTokensReadTheirValues) {
  struct Case {
    const char* token;
    long double value;
  } cases[] = {
      {"12", 12.0L},
      {"+.5", 0.5L},
      {"-3.5e2", -350.0L},
      {"1E+3", 1000.0L},
      {"5.", 5.0L},
      {".", 0.0L},
      {"e5", 0.0L},
      {"1e+", 1.0L},
      {"1e-", 1.0L},
      {"E+", 0.0L},
      {"-0", -0.0L},
      {"-.e7", -0.0L},
      {"INF", kInf},
      {"-inf", -kInf},
      {"+iNf", kInf},
      {"1e5000", kInf},
      {"-1e5000", -kInf},
      {"1e-5000", 0.0L},
      {"-1e-5000", -0.0L},
      {"0e999999999", 0.0L},
      {"-0.000e-999999999", -0.0L},
      {"1e1000000000", kInf},
      {"1e-1000000000", 0.0L},
      {"1e0000000000000000000000003", 1000.0L},
      {"000123.4500", 123.45L},
      {"0.1", 0.1L},
      {"-0.0004", -0.0004L},
      {"123456.789", 123456.789L},
      {"99.99995", 99.99995L},
      {"12345678901234567890123", 12345678901234567890123.0L},
      {"1e300", 1e300L},
      {"1E-300", 1e-300L},
      {"1.20000000000000000000E+0001", 12.0L},
      {"-4.00000000000000000005E-0004", -0.0004L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_SAME_BITS(read_real_from(c.token), c.value);
  }
}

TEST(ReadReal, NanHasItsSignBitSetWhateverTheTokenSign) {
  for (const char* token : {"NaN", "nan", "+NAN", "-nAn"}) {
    SCOPED_TRACE(token);
    long double x = read_real_from(token);
    EXPECT_TRUE(std::isnan(x));
    EXPECT_TRUE(std::signbit(x));
  }
}

TEST(ReadReal, RejectedTokensFail) {
  for (const char* token : {"1,5", "1e",    "1.2.3", "0x10", "$10",   "12abc", "infinity",
                            "-",   "+",     "in",    "nan1", "1e5e",  "--1",   ".e",
                            "e",   "1e+5.", "1..",   "+-1",  "1e--2", "inf.",  "1.5\xff"}) {
    SCOPED_TRACE(token);
    EXPECT_TRUE(real_fails(token));
  }
}

TEST(ReadCount, AcceptedTokensReadTheirValues) {
  struct Case {
    const char* token;
    uint32_t value;
  } cases[] = {
      {"12", 12},
      {"+7", 7},
      {"007", 7},
      {"$1F", 31},
      {"x1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"X1f", 31},
      {"%101", 5},
      {"&17", 15},
      {"+$ff", 255},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"$FFFFFFFF", 4294967295u},
      {"0000000000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(read_count_from(c.token), c.value);
  }
}

TEST(ReadCount, RejectedTokensFail) {
  for (const char* token :
       {"-1", "-0", "4294967296", "99999999999999999999999", "$100000000", "12.0", "1e3", "abc",
        "+", "$", "0x", "x", "%", "&", "%102", "&8", "$1g", "++1", "1-"}) {
    SCOPED_TRACE(token);
    EXPECT_TRUE(fails_with_invalid_input([&] { read_count_from(token); }));
  }
}

// A file whose last number is followed by a line end yields one missing real as 0 and fails
// at the next; without the trailing white space the first missing real already fails.
TEST(ReadEndOfData, MissingRealAfterTrailingBlanksReadsZeroOnce) {
  MemorySource in("1.5\r\n");
  EXPECT_SAME_BITS(read_real(in), 1.5L);
  EXPECT_SAME_BITS(read_real(in), 0.0L);
  EXPECT_TRUE(fails_with_invalid_input([&] { read_real(in); }));
}

TEST(ReadEndOfData, MissingRealRightAfterLastTokenFails) {
  MemorySource in("1.5");
  EXPECT_SAME_BITS(read_real(in), 1.5L);
  EXPECT_TRUE(fails_with_invalid_input([&] { read_real(in); }));
  MemorySource empty("");
  EXPECT_TRUE(fails_with_invalid_input([&] { read_real(empty); }));
}

TEST(ReadEndOfData, RealAtByte26FailsEvenAfterBlanks) {
  MemorySource in("1.5 \n\x1a 7\n");
  EXPECT_SAME_BITS(read_real(in), 1.5L);
  EXPECT_TRUE(fails_with_invalid_input([&] { read_real(in); }));
  // The byte 26 is never taken, so the data stay at their end.
  EXPECT_TRUE(at_data_end(in));
  EXPECT_EQ(read_count(in), 0u);
  EXPECT_EQ(read_char(in), '\x1a');
  EXPECT_EQ(read_char(in), '\x1a');
}

TEST(ReadEndOfData, CountAtEndReadsZero) {
  for (const char* text : {"", "   \r\n", "\x1a", "  \x1a 12"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    MemorySource in(text);
    EXPECT_EQ(read_count(in), 0u);
    EXPECT_EQ(read_count(in), 0u);
    EXPECT_TRUE(at_data_end(in));
  }
}

TEST(ReadEndOfData, Byte26CutsATokenShort) {
  MemorySource in(
      "12\x1a"
      "34 ");
  EXPECT_SAME_BITS(read_real(in), 12.0L);
  EXPECT_TRUE(at_data_end(in));
  EXPECT_TRUE(fails_with_invalid_input([&] { read_real(in); }));
  MemorySource counts(
      "12\x1a"
      "34");
  EXPECT_EQ(read_count(counts), 12u);
  EXPECT_EQ(read_count(counts), 0u);
}

TEST(ReadTokens, ControlCharactersAndLineEndsSeparateTokens) {
  MemorySource in("\t1\x01\x02-2\r\n\r\n\v3\f4\x7f");
  EXPECT_SAME_BITS(read_real(in), 1.0L);
  EXPECT_SAME_BITS(read_real(in), -2.0L);
  EXPECT_EQ(read_count(in), 3u);
  // Byte 127 is above 32, so it belongs to the token and breaks it.
  EXPECT_TRUE(fails_with_invalid_input([&] { read_real(in); }));
}

// The chunk sizes make tokens straddle refills of every kind, including the 255-byte cut.
const std::size_t kChunks[] = {1, 2, 3, 7, 64, 255, 256, 1 << 16};

TEST(ReadTokens, LongTokensSplitAfter255Characters) {
  std::string ones(300, '1');
  // The 28-digit rounding of 255 ones and of 45 ones: the 29th digit 1 rounds down.
  long double first = std::strtold("1111111111111111111111111111E227", nullptr);
  long double second = std::strtold("1111111111111111111111111111E17", nullptr);
  for (std::size_t chunk : kChunks) {
    SCOPED_TRACE(chunk);
    MemorySource in(" " + ones + "\n", chunk);
    EXPECT_SAME_BITS(read_real(in), first);
    EXPECT_SAME_BITS(read_real(in), second);
    EXPECT_SAME_BITS(read_real(in), 0.0L);

    MemorySource counts(std::string(255, '0') + "7 " + std::string(255, '0') + "$1", chunk);
    EXPECT_EQ(read_count(counts), 0u);
    EXPECT_EQ(read_count(counts), 7u);
    EXPECT_EQ(read_count(counts), 0u);
    // "$1" on its own is a valid count.
    EXPECT_EQ(read_count(counts), 1u);
  }
  // A cut can leave a piece that breaks the rule on its own: "1e" then "5".
  EXPECT_TRUE(real_fails(std::string(253, '0') + "1e5"));
}

TEST(ReadTokens, TokensStraddlingRefillsReadAsInOnePiece) {
  std::vector<std::string> tokens = {
      "1",
      "-123.456",
      "1.23456789012345678901E+0005",
      "-9.87654321098765432109E-0030",
      "0.1",
      ".5e-3",
      "12345678901234567890123456789012345",
      "nan",
      "-INF",
      "1e+",
      "7.",
  };
  std::string text;
  const char* gaps[] = {" ", "\r\n", "\t", "\n\n  ", "\r"};
  for (std::size_t i = 0; i < tokens.size(); ++i) text += tokens[i] + gaps[i % 5];
  for (std::size_t chunk : kChunks) {
    SCOPED_TRACE(chunk);
    MemorySource in(text, chunk);
    for (const std::string& t : tokens) {
      SCOPED_TRACE(t);
      long double expected = detail::parse_real(t.data(), t.data() + t.size());
      EXPECT_SAME_BITS(read_real(in), expected);
    }
    EXPECT_SAME_BITS(read_real(in), 0.0L);  // the last token is followed by a CR
  }
}

TEST(ReadField, TakesCharactersUpToTheLineEndWithoutSkipping) {
  MemorySource in("  TXT remark\r\n 12 6\n");
  EXPECT_EQ(read_field(in, 3), "  T");
  read_line_end(in);
  EXPECT_EQ(read_count(in), 12u);

  MemorySource tabs("\tA\nB");
  EXPECT_EQ(read_field(tabs, 3), "\tA");
  EXPECT_EQ(read_char(tabs), '\n');

  for (const char* text : {"",
                           "\x1a"
                           "ABC",
                           "\rABC", "\nABC"}) {
    MemorySource empty(text);
    EXPECT_EQ(read_field(empty, 3), "");
  }
  MemorySource stops(
      "AB\x1a"
      "CD");
  EXPECT_EQ(read_field(stops, 50), "AB");
  EXPECT_TRUE(at_data_end(stops));
}

TEST(ReadLineEnd, AcceptsCrLfLoneCrAndLf) {
  for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 16}) {
    MemorySource in("a rest\r\nb\rc\n\nd", chunk);
    EXPECT_EQ(read_char(in), 'a');
    read_line_end(in);
    EXPECT_EQ(read_char(in), 'b');
    read_line_end(in);
    EXPECT_EQ(read_char(in), 'c');
    read_line_end(in);
    EXPECT_EQ(read_char(in), '\n');  // an empty line: its line end is the character
    EXPECT_EQ(read_char(in), 'd');
    read_line_end(in);
    EXPECT_TRUE(at_data_end(in));
    EXPECT_EQ(read_char(in), '\x1a');
  }
  MemorySource stops("ab\x1a\ncd");
  read_line_end(stops);
  EXPECT_TRUE(at_data_end(stops));
  EXPECT_EQ(read_char(stops), '\x1a');
}

TEST(ReadChar, ReturnsTheNextByteUnchanged) {
  MemorySource in(" x\r\n\xff");
  EXPECT_EQ(read_char(in), ' ');
  EXPECT_EQ(read_char(in), 'x');
  EXPECT_EQ(read_char(in), '\r');
  EXPECT_EQ(read_char(in), '\n');
  EXPECT_EQ(read_char(in), '\xff');
  EXPECT_TRUE(at_data_end(in));
  EXPECT_EQ(read_char(in), '\x1a');
}

long double two_pow(int e) { return std::ldexp(1.0L, e); }

// Decimals with at most 28 digits that lie exactly halfway between two extended values round
// to even; a 29th digit moves the 28-digit significand, not the value itself, so digits past
// the 28th break a decimal tie but never a binary one.
TEST(ReadReal, HalfwayCasesRoundToEvenOnThe28DigitSignificand) {
  const long double p63 = two_pow(63);  // extended values step by 1 here
  const long double p64 = two_pow(64);  // and by 2 here
  struct Case {
    const char* token;
    long double value;
  } cases[] = {
      {"9223372036854775808.5", p63},
      {"9223372036854775809.5", p63 + 2},
      {"9223372036854775808.50000000001", p63},        // beyond 28 digits: still the tie
      {"9223372036854775808.500000000500", p63},       // 29th digit 5, tie, 28th even
      {"9223372036854775808.5000000005001", p63 + 1},  // a later digit breaks the decimal tie
      {"9223372036854775808.500000001", p63 + 1},      // 28th digit above the tie
      {"9223372036854775809.4999999995", p63 + 2},     // rounds up onto the tie, then to even
      {"9223372036854775809.49999999949", p63 + 1},
      {"18446744073709551617", p64},
      {"18446744073709551619", p64 + 4},
      {"1.8446744073709551617E19", p64},
      {"1.8446744073709551619e+19", p64 + 4},
      {"184467440737095516170000000000000E-13", p64},
      {"-0.0000000018446744073709551619E28", -(p64 + 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_SAME_BITS(read_real_from(c.token), c.value);
  }
}

TEST(ReadReal, DenormalsAndOverflow) {
  const long double denorm_min = std::numeric_limits<long double>::denorm_min();
  struct Case {
    const char* token;
    long double value;
  } cases[] = {
      {"3.6451995318824746025e-4951", denorm_min},
      {"1.83e-4951", denorm_min},  // above half the smallest denormal
      {"-1.82e-4951", -0.0L},      // below it
      {"1e-4960", 0.0L},
      {"3.36210314311209350626e-4932", LDBL_MIN},
      {"1.18973149535723176502e+4932", LDBL_MAX},
      {"-1.18973149535723176502e4932", -LDBL_MAX},
      {"1.19e4932", kInf},
      {"-1.19E4932", -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_SAME_BITS(read_real_from(c.token), c.value);
  }
  // Denormals from the whole range read back from 40 significant digits.
  for (int e = -16445; e <= -16382; e += 3) {
    long double x = two_pow(e) * 1.75L;
    char token[64];
    std::snprintf(token, sizeof token, "%.39Le", x);
    SCOPED_TRACE(token);
    EXPECT_SAME_BITS(read_real_from(token), x);
  }
}

// Formats x as the 29-character default form, from its 21 correctly rounded digits.
std::string default_token(long double x) {
  char raw[64];
  std::snprintf(raw, sizeof raw, "%.20Le", x);  // d.dddddddddddddddddddde+xx
  const char* e = std::strchr(raw, 'e');
  int exponent = std::atoi(e + 1);
  std::string mantissa(raw, static_cast<std::size_t>(e - raw));
  char out[64];
  std::snprintf(out, sizeof out, "%s%sE%c%04d", mantissa[0] == '-' ? "" : " ", mantissa.c_str(),
                exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return out;
}

struct PathCounts {
  int tokens = 0;
  int quick_taken = 0;
  int wide_decided = 0;
  int short_taken = 0;
};

// Checks every applicable path against the exact one on a token and returns the value read.
long double check_paths(const std::string& token, PathCounts& counts) {
  Decimal d;
  const char* b = token.data();
  const char* e = b + token.size();
  while (b != e && *b == ' ') ++b;
  EXPECT_TRUE(detail::scan_real(b, e, d)) << token;
  std::string padded(b, e);
  padded.append(detail::kQuickReadable, ' ');
  Decimal q;
  const char* q_end = nullptr;
  if (detail::scan_real_quick(padded.data(), q, q_end)) {
    ++counts.quick_taken;
    EXPECT_EQ(q_end - padded.data(), e - b) << token;
    EXPECT_TRUE(q.kind == d.kind && q.negative == d.negative && q.significand == d.significand &&
                q.exponent == d.exponent)
        << "quick scanner, token " << token;
  }
  long double exact = detail::to_extended_exact(d);
  long double v;
  ++counts.tokens;
  if (detail::to_extended_short(d, v)) {
    ++counts.short_taken;
    EXPECT_EQ(bits(v), bits(exact)) << "short path, token " << token;
  }
  if (detail::to_extended_wide(d, v)) {
    ++counts.wide_decided;
    EXPECT_EQ(bits(v), bits(exact)) << "wide path, token " << token;
  }
  long double read = read_real_from(token);
  EXPECT_EQ(bits(read), bits(exact)) << "read_real, token " << token;
  return read;
}

TEST(ReadRealPaths, DefaultFormTokensReadBackExactlyOnEveryPath) {
  std::mt19937_64 rng(20261216);
  PathCounts counts;
  for (int i = 0; i < 20000; ++i) {
    // Random significand and a binary exponent, mostly near 1 with some from the whole range.
    uint64_t significand = rng() | (1ull << 63);
    int exponent = (i % 10 == 0) ? static_cast<int>(rng() % 32700) - 16382
                                 : static_cast<int>(rng() % 400) - 200;
    long double x = std::ldexp(static_cast<long double>(significand), exponent - 63);
    if (rng() & 1) x = -x;
    std::string token = default_token(x);
    ASSERT_EQ(token.size(), 29u) << token;
    long double read = check_paths(token, counts);
    EXPECT_EQ(bits(read), bits(x)) << token;
  }
  // The wide path must decide nearly every default-form token in its range.
  EXPECT_GE(counts.wide_decided, counts.tokens * 9 / 10);
  EXPECT_EQ(counts.quick_taken, counts.tokens);
}

TEST(ReadRealPaths, ShortDecimalsAndLongDigitStringsAgreeWithTheExactPath) {
  std::mt19937_64 rng(7);
  PathCounts counts;
  for (int i = 0; i < 20000; ++i) {
    std::string token;
    if (rng() & 1) token += '-';
    if (i % 2 == 0) {
      // Data-file numbers: up to 4 integer digits and up to 3 decimals.
      token += std::to_string(rng() % 10000);
      int decimals = static_cast<int>(rng() % 4);
      if (decimals > 0) {
        token += '.';
        for (int k = 0; k < decimals; ++k) token += static_cast<char>('0' + rng() % 10);
      }
    } else {
      // Digit strings of 1 to 40 digits with an exponent from -60 to 60.
      int digits = 1 + static_cast<int>(rng() % 40);
      int point = static_cast<int>(rng() % (digits + 1));
      for (int k = 0; k < digits; ++k) {
        if (k == point) token += '.';
        token += static_cast<char>('0' + (k == 0 ? 1 + rng() % 9 : rng() % 10));
      }
      token += 'e' + std::to_string(static_cast<int>(rng() % 121) - 60);
    }
    check_paths(token, counts);
  }
  EXPECT_GT(counts.short_taken, counts.tokens / 3);
  EXPECT_GT(counts.quick_taken, counts.tokens * 6 / 10);
  EXPECT_GT(counts.wide_decided, counts.tokens * 99 / 100);
}

// Whole numbers of up to seven digits take their own short cut through the integer load; it must
// give the exact path's bits for every sign, and leave longer numbers, points and exponents
// (up to 2^63 and beyond) to the general paths.
TEST(ReadRealPaths, WholeNumberShortCutAgreesWithTheExactPath) {
  PathCounts counts;
  const char* tokens[] = {"0",
                          "-0",
                          "+0",
                          "7",
                          "-1000",
                          "1000",
                          "+42",
                          "15e0",
                          "1.5e1",
                          "-250.e-1",
                          "120e-1",
                          "9223372036854775807",
                          "-9223372036854775807",
                          "9223372036854775808",
                          "-9223372036854775808",
                          "9223372036854775809",
                          "9999999999999999999",
                          "18446744073709551615",
                          "18446744073709551617",
                          "9999999",
                          "-1234567",
                          "12345678",
                          "-10000000",
                          "123456789012345678",
                          "0000000000000000000000000000000012"};
  for (const char* token : tokens) {
    long double read = check_paths(token, counts);
    EXPECT_SAME_BITS(read, std::strtold(token, nullptr)) << token;
  }
  std::mt19937_64 rng(63);
  for (int i = 0; i < 20000; ++i) {
    // 1 to 20 digits: the shortest take the short cut, the longest straddle 2^63 and 2^64.
    std::string token = (rng() & 1) ? "-" : "";
    token += std::to_string(rng() >> (rng() % 64));
    if (token.size() > 20) token.resize(20);
    long double read = check_paths(token, counts);
    EXPECT_SAME_BITS(read, std::strtold(token.c_str(), nullptr)) << token;
  }
}

}  // namespace
}  // namespace gt::text
