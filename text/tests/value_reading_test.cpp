// The reading of many values with its faults as values: one span read as read_real reads it,
// stopping at the first fault and telling where it stands; the shared reading in rounds and
// chunks, whose first fault is the one first in the text whatever order the chunks finish in,
// with its progress told after every round.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/bits.h"
#include "text/read_values.h"
#include "text/run_error.h"
#include "text/source.h"
#include "text/text.h"
#include "text/value_span.h"

namespace gt::text {
namespace {

using testsupport::bits;

// The values that `count` read_real calls give over the bytes, up to the first that throws.
std::vector<long double> plain_values(const std::string& text, std::size_t count) {
  MemorySource in(text);
  std::vector<long double> v;
  try {
    for (std::size_t i = 0; i < count; ++i) v.push_back(read_real(in));
  } catch (const RunError&) {
  }
  return v;
}

TEST(ValueSpan, ReadsAsReadRealAndStopsAtTheFirstFaultSayingWhere) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
    std::size_t values;  // read before the fault, or all
    ValueFault fault;
    std::size_t at;  // where the failing read began
  };
  const std::string digits(256, '7');
  const Case cases[] = {
      {"every value", "1 -2.5 3e2", 3, 3, ValueFault::kNone, 10},
      {"fewer than the text holds", "1 2 3", 2, 2, ValueFault::kNone, 3},
      {"malformed first token", "x 2 3", 3, 0, ValueFault::kInvalidInput, 0},
      {"malformed middle token", "1 2,5 3", 3, 1, ValueFault::kInvalidInput, 1},
      {"malformed last token", "1 2 3e", 3, 2, ValueFault::kInvalidInput, 3},
      {"two malformed tokens, the first stops", "1 a b", 3, 1, ValueFault::kInvalidInput, 1},
      {"the end at once", "1 2", 3, 2, ValueFault::kInvalidInput, 3},
      {"white space then the end gives a 0", "1 2 ", 3, 3, ValueFault::kNone, 4},
      {"white space then the end, once only", "1 2 ", 4, 3, ValueFault::kInvalidInput, 4},
      {"byte 26 ends the data", "1 \x1a 3", 2, 1, ValueFault::kInvalidInput, 1},
      {"a 256-character run reads as two tokens", digits + " 5", 3, 3, ValueFault::kNone, 258},
      {"a fault after a split run", digits + " x", 3, 2, ValueFault::kInvalidInput, 256},
      {"a fault in the second piece of a run", digits.substr(1) + "x", 2, 1,
       ValueFault::kInvalidInput, 255},
      {"empty text", "", 1, 0, ValueFault::kInvalidInput, 0},
      {"empty text, nothing asked", "", 0, 0, ValueFault::kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<long double> out(c.count + 1, 7.0L);
    const SpanRead r =
        read_value_span(c.text.data(), c.text.data() + c.text.size(), out.data(), c.count);
    EXPECT_EQ(r.values, c.values);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.at, c.at);
    const std::vector<long double> want = plain_values(c.text, c.count);
    ASSERT_EQ(want.size(), c.values) << "the case does not say what read_real does";
    for (std::size_t i = 0; i < c.values; ++i) EXPECT_EQ(bits(out[i]), bits(want[i])) << i;
    EXPECT_EQ(out[c.values], 7.0L) << "a value written at the fault or past the count";
  }
}

TEST(ValueSpan, PackedValuesHoldTheSameBits) {
  const std::string text = "0.1 -7e-4000 1e5000 123456789012345678901234567890 x";
  std::vector<long double> wide(5);
  std::vector<extended::Packed> packed(5);
  const SpanRead a = read_value_span(text.data(), text.data() + text.size(), wide.data(), 5);
  const SpanRead b = read_value_span(text.data(), text.data() + text.size(), packed.data(), 5);
  EXPECT_EQ(a.values, 4u);
  EXPECT_EQ(b.values, 4u);
  EXPECT_EQ(b.fault, ValueFault::kInvalidInput);
  EXPECT_EQ(b.at, a.at);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(extended::unpack(packed[i])), bits(wide[i])) << i;
}

// Regression: the tokens of a text that begins at a token boundary, in 64-byte windows and the
// bytes after them.
TEST(ValueSpan, TokenCountSplitsRunsEvery255Bytes) {
  struct Case {
    std::string text;
    std::size_t tokens;
  };
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"1", 1},
      {"1 2\t3\r\n4", 4},
      {std::string(63, ' ') + "12" + std::string(63, ' ') + "3", 2},
      {std::string(64, 'x') + " " + std::string(64, 'y'), 2},
      {std::string(255, 'x'), 1},
      {std::string(256, 'x'), 2},
      {std::string(510, 'x'), 2},
      {std::string(511, 'x') + " 1", 4},
      {std::string(100, ' ') + std::string(200, 'x') + " " + std::string(60, 'z'), 2},
      {"\xff\x80 \x21", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_tokens(c.text.data(), c.text.size()), c.tokens) << c.text.size();
  }
}

// ---- The shared reading ----

// Runs the chunks from the last to the first, so that a later chunk's fault is met before an
// earlier one's; notes the most chunks of a round.
uint32_t g_most_chunks = 0;
void backwards(uint32_t chunks, uint32_t, void (*call)(void*, uint32_t), void* context) {
  g_most_chunks = std::max(g_most_chunks, chunks);
  for (uint32_t c = chunks; c-- > 0;) call(context, c);
}

// 400 whole numbers of three characters and a blank, 1600 bytes: value i begins at byte 4 i.
// The reading takes at least 256 bytes a round, so rounds of a few bytes a thread cut this text
// into several.
std::string numbers(const std::vector<std::pair<int, std::string>>& replaced) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    std::string token = std::to_string(100 + i);
    for (const auto& [at, with] : replaced) {
      if (at == i) token = with;
    }
    text += token + " ";
  }
  return text;
}

// Bytes in memory, a few a refill; the refill that would begin at `fail_at` throws EIO.
class FailingSource final : public Source {
 public:
  FailingSource(std::string bytes, std::size_t fail_at)
      : Source(3), bytes_(std::move(bytes)), fail_at_(fail_at) {}

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    if (offset_ >= fail_at_) throw os_error(EIO);
    const std::size_t n = std::min({capacity, bytes_.size() - offset_, fail_at_ - offset_});
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
};

TEST(SharedValues, TheFirstFaultInTheTextWinsWhateverOrderTheChunksFinishIn) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
    ValueFault fault;
    std::size_t value;  // where the reading stopped: the faulty value, or the count
    uint64_t at;
  };
  const Case cases[] = {
      {"no fault", numbers({}), 400, ValueFault::kNone, 400, 0},
      {"a fault in the first chunk", numbers({{0, "1,5"}}), 400, ValueFault::kInvalidInput, 0, 0},
      {"a fault in a middle chunk", numbers({{170, "1,5"}}), 400, ValueFault::kInvalidInput, 170,
       4 * 170 - 1},
      {"a fault in the last chunk", numbers({{399, "1e"}}), 400, ValueFault::kInvalidInput, 399,
       4 * 399 - 1},
      {"two faults in different chunks: the first", numbers({{60, "x"}, {330, "y"}}), 400,
       ValueFault::kInvalidInput, 60, 4 * 60 - 1},
      {"a fault after the count is never met", numbers({{300, "x"}}), 300, ValueFault::kNone, 300,
       0},
      {"byte 26 in a middle chunk", numbers({{200, "\x1a"}}), 400, ValueFault::kInvalidInput, 200,
       4 * 200},
      {"the end of the data before the count", numbers({}), 402, ValueFault::kInvalidInput, 401,
       1600},
      {"empty input", "", 1, ValueFault::kInvalidInput, 0, 0},
      {"empty input, nothing asked", "", 0, ValueFault::kNone, 0, 0},
  };
  // One round of several chunks; rounds of a few bytes, a fault in a later round.
  for (std::size_t block : {std::size_t{4096}, std::size_t{9}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", rounds of " + std::to_string(block));
      g_most_chunks = 0;
      MemorySource in(c.text, 5);
      std::vector<long double> out(c.count + 1, 7.0L);
      const ValuesFault f =
          read_values(in, out.data(), c.count, ValueSharing{&backwards, 4, block, 2, 1});
      EXPECT_EQ(f.fault, c.fault);
      if (c.fault != ValueFault::kNone) {
        EXPECT_EQ(f.value, c.value);
        EXPECT_EQ(f.at, c.at);
      }
      EXPECT_FALSE(f.failure);
      if (block == 4096 && c.text.size() > 8) {
        EXPECT_EQ(g_most_chunks, 8u);
      }
      const std::vector<long double> want = plain_values(c.text, c.count);
      const std::size_t in_place = c.fault == ValueFault::kNone ? c.count : c.value;
      ASSERT_GE(want.size(), in_place);
      for (std::size_t i = 0; i < in_place; ++i) ASSERT_EQ(bits(out[i]), bits(want[i])) << i;
      EXPECT_EQ(out[c.count], 7.0L) << "a value written past the count";
    }
  }
}

TEST(SharedValues, AFailingReadComesBackWithWhatItThrewUnlessAFaultStandsBefore) {
  struct Case {
    std::string text;
    std::size_t count;
    std::size_t fail_at;
    ValueFault fault;
    std::size_t value;
  };
  const Case cases[] = {
      {numbers({}), 400, 641, ValueFault::kReadFailure, 160},  // values 0 to 159 stand whole
      {numbers({}), 400, 0, ValueFault::kReadFailure, 0},
      {numbers({{3, "x"}}), 400, 641, ValueFault::kInvalidInput, 3},
      {numbers({{170, "x"}}), 400, 641, ValueFault::kReadFailure, 160},
      {numbers({}), 400, 1600, ValueFault::kNone, 0},           // after the last value: never met
      {numbers({}), 401, 1600, ValueFault::kReadFailure, 400},  // where the end's 0 would be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " values, the read at " + std::to_string(c.fail_at));
    FailingSource in(c.text, c.fail_at);
    std::vector<long double> out(401);
    const ValuesFault f =
        read_values(in, out.data(), c.count, ValueSharing{&backwards, 2, 7, 3, 1});
    EXPECT_EQ(f.fault, c.fault);
    if (c.fault != ValueFault::kNone) {
      EXPECT_EQ(f.value, c.value);
    }
    if (c.fault == ValueFault::kReadFailure) {
      ASSERT_TRUE(f.failure);
      try {
        std::rethrow_exception(f.failure);
      } catch (const RunError& e) {
        EXPECT_STREQ(e.what(), "EInOutError: Unknown Run-Time error : 005");
      }
    } else {
      EXPECT_FALSE(f.failure);
    }
  }
}

TEST(SharedValues, ProgressHearsTheValuesInPlaceAfterEveryRound) {
  struct Heard {
    std::vector<std::size_t> values;
    static void read(void* context, std::size_t values) {
      static_cast<Heard*>(context)->values.push_back(values);
    }
  };
  // The second count takes the one 0 of the end, after the white space that ends the text.
  for (std::size_t count : {std::size_t{400}, std::size_t{401}}) {
    SCOPED_TRACE(count);
    Heard heard;
    MemorySource in(numbers({}));
    std::vector<long double> out(401);
    const ValuesFault f = read_values(in, out.data(), count, ValueSharing{nullptr, 1, 16, 1, 1},
                                      ValuesProgress{&Heard::read, &heard});
    ASSERT_EQ(f.fault, ValueFault::kNone);
    ASSERT_GE(heard.values.size(), 5u);  // rounds of 272 bytes: several
    for (std::size_t i = 1; i < heard.values.size(); ++i) {
      EXPECT_GE(heard.values[i], heard.values[i - 1]);
    }
    EXPECT_EQ(heard.values.back(), count);
  }
}

}  // namespace
}  // namespace gt::text
