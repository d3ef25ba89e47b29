// The input-data and results sections shared by output.txt and output.csv.
#include "report/sections.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "numeric/ordered_chunks.h"
#include "runstate/shared_texts.h"
#include "text/text.h"

namespace gt::report {
namespace {

// Chunks a round for each thread, so that a thread that finishes early takes another.
constexpr uint32_t kChunksPerThread = 4;

}  // namespace

void blank_lines(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += kBlank;
}

void write_input_data(platform::OutputFile& file, const runstate::LoadedData& data,
                      const ValueFields& fields, platform::Progress& progress,
                      std::size_t block_bytes) {
  const int32_t width = static_cast<int32_t>(data.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(data.SETNUMVIRG);
  const uint32_t n = data.N;

  file.append([&](std::string& out) {
    out += runstate::kInputDataHeading;
    out += kEol;
    out += kBlank;
    out += runstate::kCountLabel;
    text::append_count(out, n);
    out += kEol;
    out += kBlank;
    out += " Matrice globale del sistema:";
    out += kEol;
    out += kBlank;
  });

  // The matrix as loaded: the solver has rewritten AB in place by now.
  // Appends row r while `room(bytes)` says that `bytes` more fit; false (the row left unended)
  // where they do not.
  auto append_row = [&](std::string& out, uint32_t r, std::size_t value_bytes, auto&& room) {
    for (uint32_t c = 0; c <= n; ++c) {
      if (!room(value_bytes)) return false;
      out += fields.before;
      text::append_fixed(out, data.loaded_matrix.value(r, c), width, decimals);
      out += fields.after;
    }
    if (!room(kEol.size())) return false;
    out += kEol;
    return true;
  };
  platform::RowProgress rows(&progress, n, uint64_t{n} + 1);
  const uint32_t threads = std::max<uint32_t>(data.threads, 1);
  if (threads == 1) {
    // One thread formats straight into the file's buffer, row after row.
    for (uint32_t r = 0; r < n; ++r) {
      file.append(
          [&](std::string& out) { append_row(out, r, 0, [](std::size_t) { return true; }); });
      rows.row_done();
    }
    return;
  }

  // More threads format a few rows a chunk, and the rows are written one by one in order: the
  // file gets the same bytes and the same writes as from one thread.
  const std::size_t fields_bytes = fields.before.size() + fields.after.size();
  // No value's text is longer than this: the fixed form gives way to the exponential form,
  // which is shorter, beyond 255 characters, and pads to the width.
  const std::size_t value_bound = std::max<std::size_t>(width, 255) + fields_bytes;
  const std::size_t per_value = std::max<std::size_t>(width, 1) + fields_bytes;
  const std::size_t round_bytes = std::max<std::size_t>(block_bytes, 1) * threads;
  // The longest row met so far, and at first the shortest a row can be; rounds are planned by
  // it, and a chunk whose rows turn out longer stops where its buffer is full.
  std::size_t longest = (std::size_t{n} + 1) * per_value + kEol.size();
  std::size_t budget = round_bytes;
  struct ChunkText {
    std::string text;
    std::vector<std::size_t> ends;  // where each of its rows ends in `text`
  };
  std::vector<ChunkText> chunks;

  auto plan = [&] {
    const uint32_t count = static_cast<uint32_t>(std::clamp<std::size_t>(
        round_bytes / (longest + value_bound), 1, std::size_t{threads} * kChunksPerThread));
    budget = round_bytes / count;
    const std::size_t rows = budget > value_bound ? (budget - value_bound) / longest : 1;
    // The chunks' buffers hold `budget` bytes each: those of a round fill round_bytes at most.
    chunks.resize(count);
    return numeric::RoundPlan{std::size_t{count} * std::max<std::size_t>(rows, 1), count};
  };
  auto format = [&](uint32_t c, std::size_t begin, std::size_t end) {
    // The text grows in buffers of the thread's own: those of `chunks` stand side by side and
    // would pass their shared cache lines from one processor to the other at every value.
    ChunkText mine;
    std::swap(mine, chunks[c]);
    mine.text.clear();
    mine.ends.clear();
    if (mine.text.capacity() > budget) mine.text = std::string();
    mine.text.reserve(budget);
    std::size_t r = begin;
    // Only the first row of a round may take more than a buffer, so that every round moves on.
    auto fits = [&](std::size_t bytes) {
      return (c == 0 && r == begin) || mine.text.size() + bytes <= budget;
    };
    for (; r < end; ++r) {
      const std::size_t start = mine.text.size();
      if (!append_row(mine.text, static_cast<uint32_t>(r), value_bound, fits)) {
        mine.text.resize(start);
        break;
      }
      mine.ends.push_back(mine.text.size());
    }
    std::swap(mine, chunks[c]);
    return r;
  };
  auto emit = [&](uint32_t c, std::size_t, std::size_t) {
    const ChunkText& chunk = chunks[c];
    std::size_t start = 0;
    for (const std::size_t end : chunk.ends) {
      const std::string_view row(chunk.text.data() + start, end - start);
      file.append([&](std::string& out) { out += row; });
      longest = std::max(longest, row.size());
      start = end;
      rows.row_done();
    }
  };
  numeric::format_in_order(n, threads, plan, format, emit);
}

void write_results(platform::OutputFile& file, const runstate::LoadedData& data,
                   std::span<const long double> X, const ValueFields& fields) {
  const int32_t width = static_cast<int32_t>(data.SETNUMTOT);
  const int32_t decimals = static_cast<int32_t>(data.SETNUMVIRG);

  file.append([](std::string& out) {
    blank_lines(out, 3);
    out += runstate::kResultsHeading;
    out += kEol;
    out += kBlank;
  });
  for (uint32_t i = 1; i <= data.N; ++i) {
    file.append([&](std::string& out) {
      out += " Incognita ";
      text::append_count(out, i);
      out += fields.label_end;
      text::append_fixed(out, X[i - 1], width, decimals);
      out += fields.after;
      out += kEol;
    });
  }
  file.append([](std::string& out) { blank_lines(out, 3); });
}

}  // namespace gt::report
