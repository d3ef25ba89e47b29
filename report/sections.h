// The sections that the text report and the semicolon-separated report share: the input data
// (count and matrix as loaded) and the results, which differ only in what surrounds a value.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "platform/progress.h"
#include "report/report.h"
#include "runstate/loaded_data.h"

namespace gt::report {

inline constexpr std::string_view kEol = "\r\n";
inline constexpr std::string_view kBlank = " \r\n";  // a blank line holds one space

// What stands around each value of a matrix row and after the label of a result line.
struct ValueFields {
  std::string_view before;     // before every matrix value
  std::string_view after;      // after every matrix value and every result value
  std::string_view label_end;  // ends " Incognita i" before its value
};

void blank_lines(std::string& out, int count);

// The input heading, the count, the matrix heading and the rows of the matrix as loaded; the
// rows are nearly all of a report's work, and `progress` hears of them one by one. They are
// formatted on data.threads threads in rounds of block_bytes a thread at most (a row longer
// than a round alone excepted), and written in order.
void write_input_data(platform::OutputFile& file, const runstate::LoadedData& data,
                      const ValueFields& fields, platform::Progress& progress,
                      std::size_t block_bytes);

// Three blank lines, the results heading, one line per unknown and three blank lines.
void write_results(platform::OutputFile& file, const runstate::LoadedData& data,
                   std::span<const long double> X, const ValueFields& fields);

}  // namespace gt::report
