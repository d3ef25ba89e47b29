// The determinant gate: the coefficients pass once through an unnamed scratch file, may be
// echoed, and their determinant decides whether the run goes on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "numeric/finite_check.h"
#include "numeric/kernel_run.h"
#include "numeric/kernels/kernels.h"
#include "numeric/scratch_text.h"
#include "numeric/stages.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::numeric {

namespace {

// Echo text is handed to the console in pieces of about this size.
constexpr std::size_t kEchoPiece = 1 << 16;

}  // namespace

void DETA(runstate::RunState& run) {
  platform::Console& con = *run.console;
  const uint32_t n = run.N;
  if (run.AB.rows < n || run.AB.cols < n || run.loaded_matrix.rows < n ||
      run.loaded_matrix.cols < n) {
    throw text::range_error();
  }

  con.text_color(platform::kLightBlue);
  con.write_line(
      " ============== VERIFICA DEL DETERMINANTE DELLA MATRICE INCOMPLETA ==============");
  con.write_line();

  // The staging copy of the coefficients is the loaded matrix's coefficient block, set aside by
  // the driver just before: it is checked instead of copied.
  run.check_staging_copy(n);

  // The coefficients go once through the scratch file; from here on the gate sees them as they
  // come back from their default form. The file has no name, so no other run or program in the
  // folder can read, replace or remove it, and nothing of it outlives the run.
  const uint32_t INCOGNITE = n;
  const std::size_t count = static_cast<std::size_t>(n) * n;
  std::unique_ptr<long double[]> T;
  {
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    std::unique_ptr<platform::OutputFile> out = platform::OutputFile::create_unnamed();
    write_scratch_text(*out, run, n, progress.get());
    std::unique_ptr<platform::InputFile> in = out->reread();
    const uint64_t written = out->bytes_written();
    if (in->size() != written) throw text::read_past_end();
    T = read_scratch_text(*in, n, written, progress.get());
    in->close();
  }

  con.text_color(platform::kLightGrey);
  con.write(" Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ");
  con.text_color(platform::kYellow);
  run.RISPOSTA = con.read_char();

  if (!runstate::answered_no(run.RISPOSTA)) {
    con.text_color(platform::kLightCyan);
    std::string piece;
    for (std::size_t I = 0; I < count; ++I) {
      if (I % INCOGNITE == 0) piece += '\n';
      piece += ' ';
      text::append_fixed(piece, T[I], static_cast<int32_t>(run.SETNUMTOT),
                         static_cast<int32_t>(run.SETNUMVIRG));
      if (piece.size() >= kEchoPiece) {
        con.write(piece);
        piece.clear();
      }
    }
    con.write(piece);
  }

  // Infinities and NaNs would only turn into faults inside the factorisation.
  check_finite(T.get(), count);

  long double F = 0.0L;
  int32_t K = 0;
  int32_t TERM = 0;
  {
    // After an echo the cursor stands at the end of its last row, where nothing can be shown.
    std::unique_ptr<platform::Progress> progress = con.begin_progress();
    const kernels::Determinant det =
        kernels::detgen(static_cast<int32_t>(INCOGNITE), static_cast<int32_t>(INCOGNITE), T.get(),
                        kernel_setup(progress.get()));
    throw_on_fault(det.fault);
    F = det.f;
    K = det.k;
    TERM = det.term;
  }
  T.reset();
  con.text_color(platform::kLightGrey);

  if (TERM != 1) {
    con.write("\n\n\n");
    con.text_color(platform::kLightRed);
    con.write_line(" Errore di input dei dati nel calcolo del determinante.");
    con.text_color(platform::kLightGrey);
    con.write_line();
    con.write(" Premi INVIO per chiudere il programma.");
    run.RISPOSTA = con.read_char();
    throw runstate::RunFinished{0};
  }

  // A determinant beyond the extended range composes to an infinity: it is shown as such and,
  // not being zero, lets the system through.
  const long double DETERMINANTE = F * kernels::intpower(8.0L, K);
  con.write("\n\n\n");
  std::string line = " Determinante della matrice dei coefficienti del sistema = ";
  text::append_default(line, DETERMINANTE);
  line += " (k = ";
  text::append_count(line, K);
  line += ')';
  con.write_line(line);
  con.write_line();

  if (DETERMINANTE != 0.0L) {
    con.text_color(platform::kLightGreen);
    con.write_line(" Il determinante della matrice incompleta e' diverso da zero.");
    con.write_line(" >>> Il sistema ammette una sola soluzione (Kramer).");
    con.text_color(platform::kLightGrey);
    return;
  }

  con.text_color(platform::kLightMagenta);
  con.write_line(" Il determinante della matrice incompleta non e' diverso da zero.");
  con.write_line(" >>> Il sistema non ammette una sola soluzione >>> NON RISOLVIBILE.");
  con.write_line();
  con.text_color(platform::kLightGrey);
  con.write_line(" Premere INVIO per chiudere il programma.");
  run.RISPOSTA = con.read_char();
  throw runstate::RunFinished{0};
}

}  // namespace gt::numeric
