// The screens of a run, drawn from the values that the stages compute.
#include "frontend/screens.h"

#include <cstddef>
#include <string>

#include "numeric/kernels/value_records.h"
#include "runstate/matrix.h"
#include "runstate/shared_texts.h"
#include "text/text.h"

namespace gt::frontend::screens {
namespace {

// Echo text is handed to the console in pieces of about this size.
constexpr std::size_t kEchoPiece = 1 << 16;

// One row of values, each after one blank, in the fixed form of the print settings.
template <class Slot>
void write_row(Console& con, const Slot* values, uint32_t count, PrintSettings print) {
  // The row is gathered into one text and handed over in a single call, so the text held here
  // grows with `count`. echo_bytes counts this row and the console's copy of it.
  std::string line;
  for (uint32_t c = 0; c < count; ++c) {
    line += ' ';
    text::append_fixed(line, runstate::slot_value(values[c]), static_cast<int32_t>(print.width),
                       static_cast<int32_t>(print.decimals));
  }
  con.write_line(line);
}

// A processor-count line from its pattern, or "<class>: <message>" of the failure.
void count_line(Console& con, std::string_view label, const runfacts::CountReading& count) {
  // A failure line goes out without the label, so it does not name the count that was being read.
  if (!count.ok) {
    con.write_line(count.failure_class + ": " + count.failure_message);
    return;
  }
  con.write_line(std::string(label) + text::count_text(count.count));
}

}  // namespace

void blank_lines(Console& con, int count) {
  for (int i = 0; i < count; ++i) con.write_line();
}

void banner(Console& con) {
  con.clear_screen();
  con.text_background(platform::kLightGrey);
  con.text_color(platform::kBlack);
  for (std::string_view line : runstate::kBanner) con.write_line(line);
  // No other screen here sets a background, so without this the banner's light grey would stay
  // behind everything written later.
  con.text_background(platform::kBlack);
  con.text_color(platform::kLightGrey);
  blank_lines(con, 3);
}

char ask_yes_no(Console& con, std::string_view question) {
  con.text_color(platform::kLightGrey);
  // No line end follows the question, so the answer is typed on the same line.
  con.write(question);
  con.text_color(platform::kYellow);
  return con.read_char();
}

void gate_heading(Console& con) {
  con.text_color(platform::kLightBlue);
  con.write_line(
      " ============== VERIFICA DEL DETERMINANTE DELLA MATRICE INCOMPLETA ==============");
  con.write_line();
}

char ask_gate_echo(Console& con) {
  // The character goes back undecided: DETA hands it to runstate::answered_no, and whatever that
  // does not take for a no brings the echo.
  return ask_yes_no(con, " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ");
}

void gate_echo(Console& con, const numeric::TRecord* T, uint32_t n, PrintSettings print) {
  con.text_color(platform::kLightCyan);
  // The product is widened before it is taken: in 32 bits, n = 65536 would give 0 instead of
  // 4294967296 and nothing would be shown. With n = 0 the loop is not entered, so the remainder by
  // n is never taken on zero.
  const std::size_t count = static_cast<std::size_t>(n) * n;
  std::string piece;
  for (std::size_t I = 0; I < count; ++I) {
    // The line end comes before a row and not after it. For n = 2 it is added at I = 0 and I = 2,
    // which leaves the second row open for determinant_line or gate_input_error to end.
    if (I % n == 0) piece += '\n';
    piece += ' ';
    text::append_fixed(piece, numeric::kernels::records::get(T + I),
                       static_cast<int32_t>(print.width), static_cast<int32_t>(print.decimals));
    // The size is looked at after each value, so a piece passes kEchoPiece by less than one
    // value's text. Handing over in pieces keeps the memory of the echo from growing with n * n.
    if (piece.size() >= kEchoPiece) {
      con.write(piece);
      piece.clear();
    }
  }
  // The loop hands over full pieces only, so the rest of the values, for a small matrix all of
  // them, goes out here.
  con.write(piece);
}

char gate_input_error(Console& con) {
  con.text_color(platform::kLightGrey);
  // As in determinant_line, the first of these ends the last row of an echo, if there was one.
  con.write("\n\n\n");
  con.text_color(platform::kLightRed);
  con.write_line(" Errore di input dei dati nel calcolo del determinante.");
  con.text_color(platform::kLightGrey);
  con.write_line();
  con.write(" Premi INVIO per chiudere il programma.");
  // The character only holds the message on the screen until the user answers. DETA drops it and
  // ends the run with RunFinished.
  return con.read_char();
}

void determinant_line(Console& con, long double determinant, int32_t k) {
  con.text_color(platform::kLightGrey);
  // After an echo the first line end ends its last row.
  con.write("\n\n\n");
  std::string line = " Determinante della matrice dei coefficienti del sistema = ";
  // The default form takes no width or decimals, so this line does not follow the data file's
  // print settings as the matrix values do.
  text::append_default(line, determinant);
  line += " (k = ";
  text::append_count(line, k);
  line += ')';
  con.write_line(line);
  con.write_line();
}

// DETA comes here on an exact comparison with zero, so a determinant however small, or an infinite
// one, gets this verdict and the run goes on.
void non_zero_verdict(Console& con) {
  con.text_color(platform::kLightGreen);
  con.write_line(" Il determinante della matrice incompleta e' diverso da zero.");
  con.write_line(" >>> Il sistema ammette una sola soluzione (Kramer).");
  con.text_color(platform::kLightGrey);
}

char zero_verdict(Console& con) {
  con.text_color(platform::kLightMagenta);
  con.write_line(" Il determinante della matrice incompleta non e' diverso da zero.");
  con.write_line(" >>> Il sistema non ammette una sola soluzione >>> NON RISOLVIBILE.");
  con.write_line();
  con.text_color(platform::kLightGrey);
  con.write_line(" Premere INVIO per chiudere il programma.");
  return con.read_char();
}

char input_data(Console& con, const runstate::PackedMatrix& AB, uint32_t n, PrintSettings print) {
  blank_lines(con, 3);
  con.text_color(platform::kLightBlue);
  con.write_line(runstate::kInputDataHeading);
  con.write_line();
  con.text_color(platform::kLightGrey);
  con.write(runstate::kCountLabel);
  con.text_color(platform::kYellow);
  con.write_line(text::count_text(n));
  con.write_line();
  const char answer = ask_yes_no(
      con, " Vuoi la stampa a video della matrice globale/completa del sistema? (S/N)   ");
  if (!runstate::answered_no(answer)) {
    blank_lines(con, 2);
    con.text_color(platform::kLightGrey);
    con.write_line(" Matrice globale/completa del sistema:");
    con.write_line();
    con.text_color(platform::kLightCyan);
    // A row holds the n coefficients and then the constant term, hence n + 1 values: for n = 2 a
    // row may read 2 1 5. Rows go out one at a time, so the echo holds the text of one row and not
    // of the matrix.
    for (uint32_t r = 0; r < n; ++r) write_row(con, AB.row(r), n + 1, print);
    con.text_color(platform::kLightGrey);
  }
  return answer;
}

void solving_notice(Console& con) {
  blank_lines(con, 3);
  con.text_color(platform::kLightMagenta);
  con.write_line(" Ricerca della soluzione del sistema...elaborazione in corso.");
  con.text_color(platform::kLightGrey);
}

void elapsed_time(Console& con, long double seconds) {
  con.text_color(platform::kLightGrey);
  con.write(" Tempo di esecuzione: ");
  con.text_color(platform::kYellow);
  // Width 0 asks for no padding, and the three decimals are fixed here whatever the print settings
  // say. The caller has already read the stop of the clock, so this writing is not timed.
  con.write(text::fixed_form(seconds, 0, 3));
  con.text_color(platform::kLightGrey);
  con.write(" secondi.");
  con.write_line();
}

void wait_for_results(Console& con) {
  blank_lines(con, 3);
  con.text_color(platform::kLightGrey);
  con.write_line(" Premere INVIO per visualizzare i risultati.");
  // The typed line is dropped; only its arrival counts. The screen is cleared after it, so the
  // elapsed time stays readable until the user goes on.
  con.read_line(0);
  con.clear_screen();
}

// The output step compares the kind exactly, in all capitals or all small letters. An empty kind,
// "Txt" or " TX" therefore ends here, and the results follow on the screen.
void unknown_output_kind(Console& con) {
  con.text_color(platform::kLightRed);
  con.write_line(" Nel file di input non e' stato indicato il tipo di output.");
  con.write_line(" Per default la stampa dei risultati avviene a video.");
  con.write_line();
}

void results(Console& con, std::span<const long double> X, uint32_t n, PrintSettings print) {
  con.text_color(platform::kLightBlue);
  con.write_line(runstate::kResultsHeading);
  con.write_line();
  // Unknowns are numbered from 1 and X from 0, so Incognita 1 shows X[0]; X must hold at least n
  // values.
  for (uint32_t i = 1; i <= n; ++i) {
    con.text_color(platform::kLightGrey);
    con.write(" Incognita " + text::count_text(i) + " = ");
    con.text_color(platform::kLightGreen);
    con.write_line(text::fixed_form(X[i - 1], static_cast<int32_t>(print.width),
                                    static_cast<int32_t>(print.decimals)));
  }
  con.text_color(platform::kLightGrey);
  blank_lines(con, 3);
}

void run_facts_heading(Console& con) {
  con.text_color(platform::kLightBlue);
  con.write_line(
      " ==================== DATI DEL SISTEMA E VALORI DEL CALCOLO =====================");
  con.write_line();
  // The count lines and the date line set no colour of their own and rely on this one.
  con.text_color(platform::kLightGrey);
}

void logical_count_line(Console& con, const runfacts::CountReading& count) {
  count_line(con, " - CPU logiche utilizzate: ", count);
}

void physical_count_line(Console& con, const runfacts::CountReading& count) {
  count_line(con, " - CPU fisiche utilizzate: ", count);
}

void date_line_opening(Console& con) { con.write(" - Elaborazione effettuata il: "); }

// Only the calendar fields are filled at this point: DATETIME reads the time after this piece is
// out. The closing blank parts the date from the time, and the line stays open.
void date_line_date(Console& con, const runfacts::ClockFields& fields) {
  std::string line;
  runfacts::append_date(line, fields);
  line += ' ';
  con.write(line);
}

void date_line_time(Console& con, const runfacts::ClockFields& fields) {
  std::string line = "alle ore ";
  runfacts::append_time(line, fields);
  line += '.';
  con.write_line(line);
}

uint64_t echo_bytes(uint32_t n, uint64_t value_text) {
  using wide = unsigned __int128;
  // A row as one text and the console's copy of it, with the console's and files' buffers of
  // 64 KiB each.
  const wide total = 2 * (wide{n} + 1) * (wide{value_text} + 2) + (wide{4} << 16);
  // For n = 100 and 10 characters a value the total is 2 * 101 * 12 + 262144 = 264568. The sum is
  // taken in 128 bits and capped, since a wrapped figure could look small enough to fit the memory
  // room.
  return total > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(total);
}

char closing(Console& con) {
  con.text_color(platform::kLightGrey);
  blank_lines(con, 3);
  con.text_color(platform::kLightBlue);
  con.write_line(" " + std::string(80, '-'));
  con.text_color(platform::kLightGrey);
  con.write_line();
  con.write_line(" Premere INVIO per chiudere il programma.");
  return con.read_char();
}

}  // namespace gt::frontend::screens
