// The plain-text report output.txt: banner, input data, solution, date line and elapsed time.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_file.h"
#include "report/report.h"
#include "report/sections.h"
#include "runfacts/runfacts.h"
#include "runstate/shared_texts.h"
#include "text/text.h"

namespace gt::report {

// Appends the sections in the order they are read, then returns the date and time fields exactly
// as printed, so the caller can show the same moment without a second reading of the clock.
runfacts::ClockFields FILETXT(const runstate::LoadedData& data, std::span<const long double> X,
                              const TextReportFacts& facts, platform::Progress& progress,
                              std::size_t block_bytes) {
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::create("output.txt", data.data_file);
  file->append([](std::string& out) {
    for (std::string_view line : runstate::kBanner) {
      out += line;
      out += kEol;
    }
    blank_lines(out, 3);
  });

  const ValueFields value_fields{"", "", " = "};
  write_input_data(*file, data, value_fields, progress, block_bytes);
  write_results(*file, data, X, value_fields);

  runfacts::ClockFields fields;
  file->append([&](std::string& out) {
    // The calendar is read after the line's first piece and the clock after the date.
    out += " Elaborazione effettuata il:";
    runfacts::read_local_date(facts.clock, fields);
    out += "  ";
    runfacts::append_date(out, fields);
    out += ' ';
    // Fills only the clock fields; the calendar fields read above stay in place, so the returned
    // record holds both.
    runfacts::read_local_time(facts.clock, fields);
    out += " alle ore  ";
    runfacts::append_time(out, fields);
    out += '.';
    out += kEol;

    out += " Tempo di esecuzione: ";
    // The same 0 and 3 that the screen's elapsed-time line passes to fixed_form; change both
    // together or the two texts differ.
    text::append_fixed(out, facts.elapsed_seconds, 0, 3);
    out += " secondi.";
    out += kEol;
  });

  // The fields go back only after flush and close have both returned.
  file->flush();
  file->close();
  return fields;
}

}  // namespace gt::report
