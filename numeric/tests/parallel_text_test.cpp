// The shared reading and writing of number texts against the plain order, with the sharing
// forced into tiny rounds and chunks on several threads so that every boundary case occurs: the
// values come out bit for bit the same, a failure is the one the plain order meets first, and
// the scratch text is written with the same bytes and the same file operations.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extended/extended.h"
#include "numeric/parallel_read.h"
#include "numeric/scratch_text.h"
#include "platform/output_file.h"
#include "platform/test_seams.h"
#include "runstate/run_state.h"
#include "testsupport/temp_folder.h"
#include "text/run_error.h"
#include "text/text.h"
#include "text/value_span.h"

namespace gt::numeric {
namespace {

// Bytes in memory handed over `piece` bytes a refill; the refill that would begin at byte
// `fail_at` fails with EIO (never when fail_at is beyond the end). Counts its refills.
class TestSource final : public text::Source {
 public:
  TestSource(std::string bytes, std::size_t piece, std::size_t fail_at = SIZE_MAX)
      : Source(piece), bytes_(std::move(bytes)), fail_at_(fail_at) {}
  int refills = 0;

 protected:
  std::size_t refill(char* buffer, std::size_t capacity) override {
    ++refills;
    if (offset_ == fail_at_) throw text::os_error(EIO);
    std::size_t n = std::min(capacity, bytes_.size() - offset_);
    if (fail_at_ > offset_) n = std::min(n, fail_at_ - offset_);
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
};

// What a reading gives: the values' bits, or the class line of the failure.
struct Outcome {
  std::vector<std::string> values;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

std::string bits_of(long double x) {
  unsigned char b[10];
  std::memcpy(b, &x, 10);
  return std::string(reinterpret_cast<char*>(b), 10);
}

Outcome plain(const std::string& text, std::size_t count, std::size_t piece, std::size_t fail_at) {
  TestSource in(text, piece, fail_at);
  Outcome o;
  try {
    for (std::size_t i = 0; i < count; ++i) o.values.push_back(bits_of(text::read_real(in)));
  } catch (const text::RunError& e) {
    o.values.clear();
    o.failure = e.what();
  }
  return o;
}

Outcome shared(const std::string& text, std::size_t count, std::size_t piece, std::size_t fail_at,
               const TextSharing& sharing) {
  TestSource in(text, piece, fail_at);
  std::vector<long double> out(count + 1, 7.0L);
  Outcome o;
  try {
    read_values(in, out.data(), count, sharing);
    for (std::size_t i = 0; i < count; ++i) o.values.push_back(bits_of(out[i]));
    EXPECT_EQ(out[count], 7.0L) << "a value written past the count";
  } catch (const text::RunError& e) {
    o.failure = e.what();
  }
  return o;
}

// The sharings that force every boundary: one to four threads, rounds of a few bytes a thread
// (a token straddles most of them), chunks of a single byte upwards.
std::vector<TextSharing> forced_sharings() {
  std::vector<TextSharing> s;
  for (uint32_t threads : {1u, 2u, 3u, 4u}) {
    for (std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{17}, std::size_t{300}}) {
      s.push_back({threads, block, 3, 1});
    }
  }
  s.push_back({2, kTextBlockBytes, 4, 4096});
  return s;
}

// Checks the shared reading of `text` against the plain one, for `count` values, over
// sources of several refill sizes and with a read failure at `fail_at`.
void expect_same(const std::string& text, std::size_t count, std::size_t fail_at = SIZE_MAX,
                 const std::vector<std::size_t>& pieces = {1, 7, 64, std::size_t{1} << 16}) {
  for (std::size_t piece : pieces) {
    const Outcome want = plain(text, count, piece, fail_at);
    for (const TextSharing& s : forced_sharings()) {
      const Outcome got = shared(text, count, piece, fail_at, s);
      ASSERT_EQ(got.failure, want.failure)
          << "count " << count << " piece " << piece << " fail_at " << fail_at << " threads "
          << s.threads << " block " << s.block_bytes << " text [" << text << "]";
      ASSERT_TRUE(got.values == want.values)
          << "count " << count << " piece " << piece << " threads " << s.threads << " block "
          << s.block_bytes << " text [" << text << "]";
    }
  }
}

std::size_t tokens_in(const std::string& text) {
  return text::count_tokens(text.data(), text.size());
}

std::string random_token(std::mt19937_64& rng) {
  static const char* kFixed[] = {"0",
                                 "-0",
                                 "+.5",
                                 ".",
                                 "e5",
                                 "1e+",
                                 "5.",
                                 "INF",
                                 "-inf",
                                 "NaN",
                                 "1e5000",
                                 "-1e-5000",
                                 "123456789012345678901234567890123",
                                 "3.64519953188247460253e-4951",
                                 "1.18973149535723176502e+4932"};
  switch (rng() % 4) {
    case 0:
      return kFixed[rng() % (sizeof kFixed / sizeof *kFixed)];
    case 1:
      return std::to_string(static_cast<int64_t>(rng() % 2000001) - 1000000);
    default: {
      long double x;
      uint64_t m = rng();
      uint16_t e = static_cast<uint16_t>(rng());
      unsigned char b[10];
      std::memcpy(b, &m, 8);
      std::memcpy(b + 8, &e, 2);
      std::memcpy(&x, b, 10);
      return text::default_form(x);
    }
  }
}

std::string random_gap(std::mt19937_64& rng) {
  static const char* kGaps[] = {" ", "  ", "\t", "\r\n", "\n", "\r", " \x01\x1f "};
  return kGaps[rng() % (sizeof kGaps / sizeof *kGaps)];
}

TEST(ParallelRead, RandomValidValuesReadAsThePlainOrderReadsThem) {
  std::mt19937_64 rng(22);
  for (int trial = 0; trial < 20; ++trial) {
    std::string text = rng() % 2 ? random_gap(rng) : "";
    const int values = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < values; ++i) text += random_token(rng) + random_gap(rng);
    if (rng() % 2) text.pop_back();
    ASSERT_EQ(tokens_in(text), static_cast<std::size_t>(values)) << text;
    for (std::size_t count : {std::size_t{1}, std::size_t(values / 2 + 1), std::size_t(values)}) {
      expect_same(text, count);
    }
  }
}

// Forty whole numbers, one per gap: a fault placed at value i lands in a different chunk for
// each of the forced sharings.
std::string forty(const std::vector<std::pair<int, std::string>>& replaced) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    std::string token = std::to_string(i * 7 - 100);
    for (const auto& [at, with] : replaced) {
      if (at == i) token = with;
    }
    text += token + (i % 5 == 4 ? "\r\n" : " ");
  }
  return text;
}

TEST(ParallelRead, FaultsCountWhereTheyStandInTheText) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
  };
  const std::string long_digits(256, '7');
  const Case cases[] = {
      {"malformed token in each chunk", forty({{3, "1,5"}}), 40},
      {"malformed at the first value", forty({{0, "abc"}}), 40},
      {"malformed at the count-th value", forty({{29, "1e"}}), 30},
      {"two malformed tokens, the first one early", forty({{2, "1.2.3"}, {31, "x"}}), 40},
      {"malformed after the count-th value is never read", forty({{30, "1,5"}}), 30},
      {"byte 26 between values", forty({{20, "\x1a"}}), 40},
      {"byte 26 inside a token",
       forty({{20,
               "12\x1a"
               "34"}}),
       40},
      {"byte 26 after the count-th value", forty({{25, "\x1a"}}), 25},
      {"byte 26 in the tail after a blank", "1 2 3 \x1a", 4},
      {"byte 26 right after the last value", "1 2 3\x1a", 3},
      {"byte 26 as the whole text",
       "\x1a"
       "5",
       1},
      {"missing last value after a line end", "1 2 3\r\n", 4},
      {"missing last value with no separator", "1 2 3", 4},
      {"two missing values", "1 2 3\n", 5},
      {"empty text", "", 1},
      {"only white space", " \t\r\n", 1},
      {"256-character token splits", long_digits + " 5", 3},
      {"255-character token at the very end", long_digits.substr(1), 2},
      {"255-character token at the end after a blank", long_digits.substr(1) + " ", 2},
      {"long malformed run", "1 " + std::string(600, 'a') + " 2", 2},
      {"long run of valid pieces", "1 " + std::string(765, '9') + " 2", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(c.text, c.count);
  }
  // Spot checks of what the plain order gives, so that the table tests what it says.
  EXPECT_EQ(plain(forty({{30, "1,5"}}), 30, 64, SIZE_MAX).failure, "");
  EXPECT_EQ(plain("1 2 3\r\n", 4, 64, SIZE_MAX).failure, "");
  EXPECT_EQ(plain("1 2 3 \x1a", 4, 64, SIZE_MAX).failure, "EInOutError: Invalid input");
}

TEST(ParallelRead, ReadErrorAtEveryOffsetSurfacesWhereThePlainOrderMeetsIt) {
  const std::string texts[] = {
      forty({}),
      forty({{12, "1,5"}}),   // a malformed token before some failing reads, after others
      forty({{12, "\x1a"}}),  // the end of the data before some of them
      "1 2 3\n",
      "1 2 3",
      std::string(300, '8') + " 4",
  };
  for (const std::string& text : texts) {
    const std::size_t tokens = tokens_in(text);
    for (std::size_t fail_at = 0; fail_at <= text.size(); ++fail_at) {
      for (std::size_t count : {std::size_t{1}, tokens / 2, tokens, tokens + 1}) {
        if (count == 0) continue;
        expect_same(text, count, fail_at, {7, std::size_t{1} << 16});
      }
    }
  }
}

// ---- Writing ----

class ScratchWriting : public ::testing::Test {
 protected:
  void TearDown() override { platform::test_seams().file_failure.fail(0, 0); }
  testsupport::TempFolder folder_;
};

runstate::RunState random_system(uint32_t n, uint64_t seed) {
  runstate::LoadedData data;
  data.N = n;
  data.loaded_matrix = runstate::PackedMatrix(n, n + 1);
  std::mt19937_64 rng(seed);
  const long double special[] = {std::numeric_limits<long double>::infinity(),
                                 -std::numeric_limits<long double>::infinity(),
                                 std::numeric_limits<long double>::quiet_NaN(),
                                 -std::numeric_limits<long double>::quiet_NaN(),
                                 std::numeric_limits<long double>::denorm_min(),
                                 -std::numeric_limits<long double>::denorm_min() * 12345,
                                 -0.0L,
                                 std::numeric_limits<long double>::max()};
  for (extended::Packed& x : data.loaded_matrix.values()) {
    if (rng() % 5 == 0) {
      x = extended::pack(special[rng() % (sizeof special / sizeof *special)]);
    } else {
      uint64_t m = rng() | (uint64_t{1} << 63);
      uint16_t e = static_cast<uint16_t>(rng() % 0x7FFF) | (rng() % 2 ? 0x8000 : 0);
      if (rng() % 4 == 0) e &= 0x8000;  // a subnormal
      unsigned char b[10];
      std::memcpy(b, &m, 8);
      std::memcpy(b + 8, &e, 2);
      std::memcpy(x.bytes, b, 10);
    }
  }
  return runstate::RunState(std::move(data));
}

// The text and the file operations of writing the scratch text with `sharing`, or with the
// plain order when `sharing` is null: each value's default form and a blank, one at a time.
struct Written {
  std::string bytes;
  long operations;
};

Written write_with(const testsupport::TempFolder& folder, const runstate::RunState& run,
                   const TextSharing* sharing) {
  auto out = platform::OutputFile::create_unnamed(folder.path());
  platform::test_seams().file_failure.fail(0, 0);
  const uint32_t n = run.N();
  if (sharing != nullptr) {
    write_scratch_text(*out, run.loaded_matrix(), n, nullptr, *sharing);
  } else {
    out->append([n](std::string& buf) {
      text::append_count(buf, n);
      buf += "\r\n";
    });
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t c = 0; c < n; ++c) {
        out->append([&](std::string& buf) {
          text::append_default(buf, run.loaded_matrix().value(r, c));
          buf += ' ';
        });
      }
    }
  }
  const long operations = platform::test_seams().file_failure.counted;
  auto in = out->reread();
  std::string bytes;
  while (in->fill()) {
    bytes.append(in->pos(), in->limit());
    in->skip(static_cast<std::size_t>(in->limit() - in->pos()));
  }
  in->close();
  return {bytes, operations};
}

TEST_F(ScratchWriting, SharedFormattingWritesThePlainBytesWithThePlainWrites) {
  for (uint32_t n : {1u, 7u, 61u}) {
    const runstate::RunState run = random_system(n, n);
    const Written want = write_with(folder_, run, nullptr);
    if (n == 61) {
      EXPECT_GT(want.bytes.size(), std::size_t{1} << 16);  // several buffers' worth
      EXPECT_GE(want.operations, 1);
    }
    for (const TextSharing& s : {TextSharing{1}, TextSharing{2, 1, 3, 1}, TextSharing{3, 100, 2, 1},
                                 TextSharing{4, 4000, 5, 1}, TextSharing{2}}) {
      const Written got = write_with(folder_, run, &s);
      ASSERT_EQ(got.bytes, want.bytes) << "n " << n << " threads " << s.threads;
      EXPECT_EQ(got.operations, want.operations) << "n " << n << " threads " << s.threads;
    }
  }
}

TEST_F(ScratchWriting, SharedRoundTripGivesBackWhatThePlainOneGives) {
  const uint32_t n = 40;
  const runstate::RunState run = random_system(n, 99);
  const Written text = write_with(folder_, run, nullptr);
  for (const TextSharing& s : {TextSharing{1}, TextSharing{3, 50, 2, 1}, TextSharing{2}}) {
    TestSource in(text.bytes, 4096);
    std::vector<long double> t(std::size_t{n} * n);
    read_scratch_text(in, n, text.bytes.size(), t.data(), nullptr, s);
    TestSource again(text.bytes, 4096);
    ASSERT_EQ(text::read_count(again), n);
    text::read_line_end(again);
    for (std::size_t i = 0; i < std::size_t{n} * n; ++i) {
      ASSERT_EQ(bits_of(t[i]), bits_of(text::read_real(again))) << i;
    }
  }
}

}  // namespace
}  // namespace gt::numeric
