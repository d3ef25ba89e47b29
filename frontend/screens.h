// Every screen of a run after the load dialogue, drawn in one place: the banner, the questions,
// the determinant gate's heading, echo, determinant line and verdicts, the input data, the
// solving notice and the elapsed time, the results, the run facts and the closing prompt. Each
// function sets the colours it writes in and leaves the colour it says; none computes anything.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "numeric/stages.h"
#include "platform/console.h"
#include "runfacts/runfacts.h"
#include "runstate/loaded_data.h"
#include "runstate/matrix.h"
#include "runstate/run_state.h"

namespace gt::frontend::screens {

using platform::Console;

// The print settings of matrix and solution values: field width and decimals.
struct PrintSettings {
  uint32_t width = 0;
  uint32_t decimals = 0;
};

// The data file's SETNUMTOT and SETNUMVIRG as the screens take them.
inline PrintSettings print_settings(const runstate::LoadedData& data) {
  return {data.SETNUMTOT, data.SETNUMVIRG};
}

void blank_lines(Console& con, int count);

// Clears the screen and shows the banner, black on light grey, then three empty lines in light
// grey on black.
void banner(Console& con);

// A yes/no question: `question` in light grey, the answer typed in yellow; gives the first
// character of the typed line (see runstate::answered_no). Leaves yellow in force.
char ask_yes_no(Console& con, std::string_view question);

// ---- The determinant gate -------------------------------------------------------------------

// The gate's heading in light blue and an empty line.
void gate_heading(Console& con);
// The gate's echo question.
char ask_gate_echo(Console& con);
// The n x n values of the records `T` in light cyan, each matrix row on a line of its own that an
// empty line opens; the last row is left without a line end.
void gate_echo(Console& con, const numeric::TRecord* T, uint32_t n, PrintSettings print);
// The factorisation's refusal in light red, and its closing prompt; gives the character typed.
char gate_input_error(Console& con);
// The determinant line in light grey, after three line ends, and an empty line.
void determinant_line(Console& con, long double determinant, int32_t k);
// The verdict of a determinant that is not zero, in light green; leaves light grey.
void non_zero_verdict(Console& con);
// The verdict of a zero determinant in light magenta and the closing prompt; gives the
// character typed.
char zero_verdict(Console& con);

// ---- Input data, solving and results ---------------------------------------------------------

// The input data heading, the count and the echo question of the augmented matrix `AB` (n rows
// of n + 1; the loaded matrix, which AB is made from), with its echo when the answer is yes;
// gives the answer. Leaves light grey.
char input_data(Console& con, const runstate::PackedMatrix& AB, uint32_t n, PrintSettings print);
// The memory that the echo of the input data takes for n equations whose values take at most
// `value_text` characters each; saturates at UINT64_MAX.
uint64_t echo_bytes(uint32_t n, uint64_t value_text);
// The solving notice in light magenta; leaves light grey.
void solving_notice(Console& con);
// The elapsed-time line: label in light grey, seconds in yellow; leaves light grey.
void elapsed_time(Console& con, long double seconds);
// The prompt before the results: waits for a line and clears the screen.
void wait_for_results(Console& con);
// The two light red lines of an output kind that is not recognised, and an empty line.
void unknown_output_kind(Console& con);
// The results heading and one line per unknown; leaves light grey after three empty lines.
void results(Console& con, std::span<const long double> X, uint32_t n, PrintSettings print);

// ---- Run facts and the end ------------------------------------------------------------------

// The run facts heading in light blue and an empty line; leaves light grey.
void run_facts_heading(Console& con);
// The logical processor-count line, or the failure line in its place; in the current colour.
void logical_count_line(Console& con, const runfacts::CountReading& count);
// The physical processor-count line, or the failure line in its place; in the current colour.
void physical_count_line(Console& con, const runfacts::CountReading& count);
// The date-and-time line in three pieces, in the current colour: its opening, the date (from
// the calendar fields) and the time (from the clock fields) with the line end.
void date_line_opening(Console& con);
void date_line_date(Console& con, const runfacts::ClockFields& fields);
void date_line_time(Console& con, const runfacts::ClockFields& fields);
// The end of the run facts, the closing rule and prompt; gives the character typed.
char closing(Console& con);

}  // namespace gt::frontend::screens
