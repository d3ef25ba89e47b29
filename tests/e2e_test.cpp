// The built program end to end: scripted standard input, transcript and files compared byte
// for byte; lines that depend on the clock, the date or the machine are matched by pattern.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_runner.h"

namespace gt::testing {
namespace {

const std::vector<std::string> kBanner = {
    " *---------------------------------------------------------------*",
    " |             SOLUZIONE SISTEMI DI EQUAZIONI LINEARI            |",
    " |       Metodo di eliminazione di Gauss - Pivoting Totale       |",
    " | Con controllo del determinante della matrice dei coefficienti |",
    " *---------------------------------------------------------------*",
    " ",
    " *---------------------------------------------------------------*",
    "",
    "",
    "",
    " ========================== INSERIMENTO DATI DI INPUT ===========================",
    "",
};

const char kGateHeading[] =
    " ============== VERIFICA DEL DETERMINANTE DELLA MATRICE INCOMPLETA ==============";
const char kGateQuestion[] =
    " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
const char kInputHeading[] =
    " =========================== STAMPA DEI DATI DI INPUT ===========================";
const char kEchoQuestion[] =
    " Vuoi la stampa a video della matrice globale/completa del sistema? (S/N)   ";
const char kResultsHeading[] =
    " ============================= STAMPA DEI RISULTATI =============================";
const char kFactsHeading[] =
    " ==================== DATI DEL SISTEMA E VALORI DEL CALCOLO =====================";
const char kNotice[] = " Ricerca della soluzione del sistema...elaborazione in corso.";

// Lines of the last screen, from the run-facts heading to the closing prompt and its echo.
std::vector<std::string> closing_screen() {
  return {kFactsHeading,
          "",
          "re: - CPU logiche utilizzate: [0-9]+",
          "re: - CPU fisiche utilizzate: [0-9]+",
          "re: - Elaborazione effettuata il: (Domenica|Lunedi'|Martedi'|Mercoledi'|Giovedi'|"
          "Venerdi'|Sabato) [0-9]{1,2}/[0-9]{1,2}/[0-9]{4} alle ore [0-9]{1,2}:[0-9]{1,2}:"
          "[0-9]{1,2}\\.",
          "",
          "",
          "",
          " " + std::string(80, '-'),
          "",
          " Premere INVIO per chiudere il programma.",
          ""};
}

// Lines from the solving notice to the pause before the results, with the echoed Enter.
std::vector<std::string> solving_screen() {
  return {"", "",
          "", kNotice,
          "", "re: Tempo di esecuzione: [0-9]+\\.[0-9]{3} secondi\\.",
          "", "",
          "", " Premere INVIO per visualizzare i risultati.",
          ""};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Compares a transcript line by line; expected lines starting with "re:" are patterns.
void expect_transcript(const std::string& out, const std::vector<std::string>& expected) {
  std::vector<std::string> got = lines_of(out);
  for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i) {
    if (expected[i].rfind("re:", 0) == 0) {
      EXPECT_TRUE(std::regex_match(got[i], std::regex(expected[i].substr(3))))
          << "line " << i + 1 << ": [" << got[i] << "] does not match " << expected[i];
    } else {
      EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    }
  }
  EXPECT_EQ(got.size(), expected.size()) << out;
  EXPECT_EQ(out.back(), '\n');
}

TEST(EndToEnd, Sistema3TranscriptWithBothEchoes) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  ProgramRun run = run_program(dir, "sistema3.txt\nS\nS\n\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expected = kBanner;
  append(expected, {
                       " Nome file dati input = sistema3.txt",
                       "",
                       " Lettura e controllo del file di input completata.",
                       " Elaborazione in corso...",
                       kGateHeading,
                       "",
                       std::string(kGateQuestion) + "S",
                       "",
                       "     4.000000    -2.000000     4.000000",
                       "     3.000000    -6.000000     8.000000",
                       "     7.000000     3.000000    -8.000000",
                       "",
                       "",
                       " Determinante della matrice dei coefficienti del sistema =  "
                       "1.39999999999999999986E+0002 (k = 0)",
                       "",
                       " Il determinante della matrice incompleta e' diverso da zero.",
                       " >>> Il sistema ammette una sola soluzione (Kramer).",
                       "",
                       "",
                       "",
                       kInputHeading,
                       "",
                       " Numero di equazioni del sistema: 3",
                       "",
                       std::string(kEchoQuestion) + "S",
                       "",
                       "",
                       " Matrice globale/completa del sistema:",
                       "",
                       "     4.000000    -2.000000     4.000000    12.000000",
                       "     3.000000    -6.000000     8.000000    15.000000",
                       "     7.000000     3.000000    -8.000000   -11.000000",
                   });
  append(expected, solving_screen());
  append(expected, {kResultsHeading, "", " Incognita 1 =     1.000000",
                    " Incognita 2 =     2.000000", " Incognita 3 =     3.000000", "", "", ""});
  append(expected, closing_screen());
  expect_transcript(run.out, expected);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"sistema3.txt"});
}

TEST(EndToEnd, DialogueRetriesOnMissingFileAndEmptyName) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  ProgramRun run = run_program(dir, "sistema.dat\n\nsistema3.txt\nn\nN\n\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = lines_of(run.out);
  ASSERT_GT(lines.size(), 24u);
  std::vector<std::string> dialogue(lines.begin() + 12, lines.begin() + 24);
  EXPECT_THAT(dialogue, ::testing::ElementsAre(
                            " Nome file dati input = sistema.dat",
                            " Il file indicato non esiste, controllare e riprovare.", "",
                            " Nome file dati input = ",
                            " Scrivere il nome del file di input corretto (NOME.ESTENSIONE).", "",
                            " Nome file dati input = sistema3.txt", "",
                            " Lettura e controllo del file di input completata.",
                            " Elaborazione in corso...", kGateHeading, ""));
  // Without echoes: the answer lines are followed directly by the blank lines that come next.
  EXPECT_THAT(run.out, ::testing::HasSubstr(std::string(kGateQuestion) + "n\n\n\n\n Determinante"));
  EXPECT_THAT(run.out, ::testing::HasSubstr(std::string(kEchoQuestion) + "N\n\n\n\n" + kNotice));
}

// Output kinds that are not recognised list the results on the screen after two warnings.
TEST(EndToEnd, UnrecognisedOutputKindsWarnAndListOnScreen) {
  for (const std::string first_line : {" TXT", "Txt", "", "VG"}) {
    SCOPED_TRACE("first line [" + first_line + "]");
    Workdir dir;
    dir.write("dati.txt", first_line + "\n10 4\n2\n2 1 5\n1 -1 1\n");
    ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr(
                             " Premere INVIO per visualizzare i risultati.\n\n"
                             " Nel file di input non e' stato indicato il tipo di output.\n"
                             " Per default la stampa dei risultati avviene a video.\n\n" +
                             std::string(kResultsHeading) +
                             "\n\n Incognita 1 =     2.0000\n Incognita 2 =     1.0000\n\n\n\n" +
                             kFactsHeading));
    EXPECT_FALSE(dir.exists("output.txt"));
  }
}

TEST(EndToEnd, ReportKindsWriteTheirFileInsteadOfTheListing) {
  struct Case {
    const char* example;
    const char* written;
    const char* not_written;
  };
  for (const Case& c : {Case{"sistema2_txt.txt", "output.txt", "output.csv"},
                        Case{"sistema2_xls.txt", "output.csv", "output.txt"}}) {
    SCOPED_TRACE(c.example);
    Workdir dir;
    dir.add_example(c.example);
    ProgramRun run = run_program(dir, std::string(c.example) + "\nn\nn\n\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr(" Premere INVIO per visualizzare i risultati.\n\n" +
                                              std::string(kFactsHeading)));
    EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr("Incognita")));
    EXPECT_TRUE(dir.exists(c.written));
    EXPECT_FALSE(dir.exists(c.not_written));
    EXPECT_THAT(dir.read(c.written), ::testing::HasSubstr(" Incognita 2 = "));
  }
}

// The examples of the two other endings: a zero determinant, and a malformed number.
TEST(EndToEnd, ExamplesOfTheOtherEndings) {
  Workdir dir;
  dir.add_example("sistema5_singolare.txt");
  ProgramRun singular = run_program(dir, "sistema5_singolare.txt\nn\n\n");
  EXPECT_EQ(singular.status, 0) << singular.err;
  EXPECT_THAT(singular.out,
              ::testing::EndsWith(" >>> Il sistema non ammette una sola soluzione >>> NON "
                                  "RISOLVIBILE.\n\n Premere INVIO per chiudere il programma.\n\n"));
  dir.add_example("errore_virgola.txt");
  expect_report(run_program(dir, "errore_virgola.txt\n"), "EInOutError: Invalid input");
}

TEST(EndToEnd, OneEquation) {
  Workdir dir;
  dir.add_example("sistema1.txt");
  ProgramRun run = run_program(dir, "sistema1.txt\nS\nS\n\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr(std::string(kGateQuestion) +
                                            "S\n\n    7.000\n\n\n Determinante della matrice dei "
                                            "coefficienti del sistema =  "
                                            "7.00000000000000000000E+0000 (k = 0)\n"));
  EXPECT_THAT(run.out, ::testing::HasSubstr(" Matrice globale/completa del sistema:\n\n    7.000   "
                                            "21.000\n"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("\n Incognita 1 =    3.000\n\n\n\n"));
}

TEST(EndToEnd, RowsSplitOverLinesLoadAsOneRowPerLine) {
  Workdir dir;
  dir.add_example("sistema4_righe.txt");
  ProgramRun run = run_program(dir, "sistema4_righe.txt\nn\nn\n\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr(" Numero di equazioni del sistema: 4\n"));
  for (const char* line : {" Incognita 1 =        1.00000\n", " Incognita 2 =        2.00000\n",
                           " Incognita 3 =        3.00000\n", " Incognita 4 =        4.00000\n"}) {
    EXPECT_THAT(run.out, ::testing::HasSubstr(line));
  }
}

TEST(EndToEnd, ZeroDeterminantEndsWithStatusZero) {
  Workdir dir;
  dir.write("singolare.txt", "VGA\n10 4\n2\n1 2 3\n2 4 6\n");
  dir.write("temp.dat", "an older scratch file");
  ProgramRun run = run_program(dir, "singolare.txt\nn\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::EndsWith(
                           std::string(kGateQuestion) +
                           "n\n\n\n\n Determinante della matrice dei coefficienti del sistema =  "
                           "0.00000000000000000000E+0000 (k = 0)\n\n"
                           " Il determinante della matrice incompleta non e' diverso da zero.\n"
                           " >>> Il sistema non ammette una sola soluzione >>> NON RISOLVIBILE.\n\n"
                           " Premere INVIO per chiudere il programma.\n\n"));
  // A file of the name the scratch file once had is the user's own.
  EXPECT_EQ(dir.read("temp.dat"), "an older scratch file");
}

// Every answer missing at the end of the input counts as an empty line, except the file name.
TEST(EndToEnd, InputEndingEarly) {
  {
    Workdir dir;
    dir.add_example("sistema3.txt");
    ProgramRun run = run_program(dir, "sistema3.txt\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr(" Incognita 3 =     3.000000\n"));
    EXPECT_THAT(run.out, ::testing::EndsWith(" Premere INVIO per chiudere il programma.\n"));
  }
  for (const std::string input : {"", "missing.txt\n", "\n"}) {
    SCOPED_TRACE("input [" + input + "]");
    Workdir dir;
    ProgramRun run = run_program(dir, input);
    expect_report(run, "EInOutError: Read past end of file");
    EXPECT_THAT(run.out, ::testing::EndsWith(" Nome file dati input = "));
  }
}

TEST(EndToEnd, MalformedNumbersEndWithTheReport) {
  struct Case {
    const char* data;
    const char* class_line;
  };
  for (const Case& c :
       {Case{"VGA\n10 4\n2\n1 2,5 3\n4 5 6\n", "EInOutError: Invalid input"},
        Case{"VGA\n10 -4\n2\n1 2 3\n4 5 6\n", "EInOutError: Invalid input"},
        Case{"VGA\n10 4\n2.0\n1 2 3\n4 5 6\n", "EInOutError: Invalid input"},
        Case{"VGA\n10 4\n0\n", "ERangeError: Range check error"},
        Case{"VGA\n10 4\n2147483648\n", "ERangeError: Range check error"},
        Case{"VGA\n40000 4\n2\n1 2 3\n4 5 6\n", "ERangeError: Range check error"},
        Case{"VGA\n10 32768\n2\n1 2 3\n4 5 6\n", "ERangeError: Range check error"}}) {
    SCOPED_TRACE(c.data);
    Workdir dir;
    dir.write("dati.txt", c.data);
    ProgramRun run = run_program(dir, "dati.txt\n");
    expect_report(run, c.class_line);
    EXPECT_THAT(run.out, ::testing::EndsWith(" Nome file dati input = dati.txt\n"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
  }
}

TEST(EndToEnd, SystemTooLargeForMemoryIsRefusedAtOnce) {
  Workdir dir;
  dir.write("grande.txt", "VGA\n10 4\n100000\n1 2 3\n");
  ProgramRun run = run_program(dir, "grande.txt\n", {"GT_MEMORY_LIMIT=1000000000"});
  expect_report(run, "EOutOfMemory: Out of memory");
}

// Its only configuration is the data file: the test build's hooks are not in the program.
TEST(EndToEnd, ProgramProperTakesNoSettingFromTheEnvironment) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  RunOptions options;
  options.env = {"GT_MEMORY_LIMIT=1", "GT_FAIL_FILE_OP=1"};
  options.program_proper = true;
  ProgramRun run = run_program(dir, "sistema3.txt\nn\nn\n\n\n", options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, ::testing::HasSubstr(" Incognita 3 =     3.000000\n"));
}

// Regression: under nohup a hang-up ended the run (129), and INT and QUIT, which a shell without
// job control ignores for a background job, ended it as well. Signals inherited as ignored stay
// ignored, and the run completes with the transcript of an undisturbed one.
TEST(EndToEnd, SignalsInheritedAsIgnoredLeaveTheRunAlone) {
  struct Case {
    const char* name;
    std::vector<int> ignored;
    std::vector<int> sent;  // while the program waits for the file name
    int status;
  };
  const Case cases[] = {
      {"nohup", {SIGHUP}, {SIGHUP}, 0},
      {"background job: INT and QUIT", {SIGINT, SIGQUIT}, {SIGINT, SIGQUIT}, 0},
      {"every signal that ends a run",
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM},
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM},
       0},
      {"nohup, then TERM, which still ends the run", {SIGHUP}, {SIGHUP, SIGTERM}, 128 + SIGTERM},
  };
  const std::string answers = "sistema3.txt\nS\nS\n\n\n";
  Workdir plain_dir;
  plain_dir.add_example("sistema3.txt");
  const ProgramRun undisturbed = run_program(plain_dir, answers);
  ASSERT_EQ(undisturbed.status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    dir.add_example("sistema3.txt");
    RunOptions options;
    options.input_stays_open = true;
    options.ignored_signals = c.ignored;
    RunningProgram program(dir, "", options);
    ASSERT_TRUE(program.wait_until(
        [&] { return program.out().find(" Nome file dati input = ") != std::string::npos; }, 60));
    for (int sig : c.sent) program.send_signal(sig);
    program.feed(answers);
    const ProgramRun run = program.finish(60);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(steady(run.out), steady(undisturbed.out));
      EXPECT_EQ(run.err, "");
    }
  }
}

// Regression: a pipe set non-blocking, whose reader fell behind, ended the run with
// "Unknown Run-Time error : 011" after some 62,000 bytes. The program waits for the reader and
// the transcript is the same as on a file; the run-time error report waits for it as well.
TEST(EndToEnd, NonBlockingStandardOutputWithASlowReader) {
  const int n = 120;
  Workdir dir;
  dir.write("dati.txt", "VGA\n12 6\n" + std::to_string(n) + "\n" + diagonal_rows(n));
  const std::string answers = "dati.txt\nS\nS\n\n\n";
  const ProgramRun on_file = run_program(dir, answers);
  ASSERT_EQ(on_file.status, 0);
  ASSERT_GT(on_file.out.size(), 300000u);  // several times what a pipe holds

  RunOptions slow;
  slow.stdout_kind = StdoutKind::kSlowNonBlockingPipe;
  const ProgramRun on_pipe = run_program(dir, answers, slow);
  EXPECT_EQ(on_pipe.status, 0) << on_pipe.err;
  EXPECT_EQ(on_pipe.err, "");
  EXPECT_TRUE(steady(on_pipe.out) == steady(on_file.out))
      << on_pipe.out.size() << " bytes of " << on_file.out.size();

  // A failure after both echoes: the report comes after the transcript on the same pipe.
  std::string rows = diagonal_rows(n);
  rows.resize(rows.rfind(' ') + 1);
  rows += "-inf\n";  // the last right-hand side: infinite
  dir.write("guasto.txt", "VGA\n12 6\n" + std::to_string(n) + "\n" + rows);
  slow.stderr_to_stdout = true;
  const ProgramRun failing = run_program(dir, "guasto.txt\nS\nS\n\n\n", slow);
  EXPECT_EQ(failing.status, 217);
  const std::size_t report = failing.out.find("An unhandled exception occurred at $");
  ASSERT_NE(report, std::string::npos) << failing.out.size();
  EXPECT_GT(report, 300000u);
  ProgramRun report_only;
  report_only.status = failing.status;
  report_only.err = failing.out.substr(report);
  expect_report(report_only, "EInvalidOp: Invalid floating point operation");
}

// Regression: an answer line was kept whole in memory (standard input /dev/zero grew without
// bound). A line of 256 MiB without a line end, then the end of the input: the name is its
// first 50 characters, it opens no file, and the input ends at the next prompt, as for a short
// name; the program's peak resident size stays far below the line.
TEST(EndToEnd, EndlessLineIsReadInBoundedMemory) {
  Workdir dir;
  RunOptions options;
  options.input_stays_open = true;
  options.stdout_kind = StdoutKind::kNullDevice;
  options.timeout_seconds = 300;
  options.peak_resident = true;
  RunningProgram program(dir, "", options);
  const std::string chunk(1 << 20, 'a');
  for (int i = 0; i < 256; ++i) program.feed(chunk);
  const ProgramRun run = program.finish(300);
  expect_report(run, "EInOutError: Read past end of file");
  if (std::getenv("GT_SANITIZED") == nullptr) {  // a sanitizer's own memory aside
    EXPECT_GT(run.peak_resident_kib, 0);
    EXPECT_LT(run.peak_resident_kib, 64 * 1024) << "peak resident size in KiB";
  }
  EXPECT_TRUE(dir.names().empty());
}

// The echo of a long line is the line itself, byte for byte, however long it is.
TEST(EndToEnd, LongAnswerLinesAreEchoedWhole) {
  Workdir dir;
  dir.add_example("sistema3.txt");
  std::string answer = "n";
  for (int i = 0; answer.size() < 3000000; ++i) answer += std::to_string(i) + " ";
  const ProgramRun run = run_program(dir, "sistema3.txt\n" + answer + "\nn\n\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out,
              ::testing::HasSubstr(std::string(kGateQuestion) + answer + "\n\n\n\n Determinante"));
}

// A sole --help or --version answers on standard output with status 0, before any dialogue:
// the empty input that would end a dialogue with a report is never read.
TEST(EndToEnd, HelpAndVersionAnswerWithoutADialogue) {
  const std::string help =
      "Uso: gauss-totale [--help | --version]\n"
      "Risolve un sistema di n equazioni lineari in n incognite con il metodo di eliminazione\n"
      "di Gauss a pivoting totale, in precisione estesa a 80 bit.\n"
      "Il programma chiede il nome del file dati e guida la soluzione passo per passo.\n"
      "  --help      mostra questo aiuto ed esce\n"
      "  --version   mostra la versione ed esce\n"
      "Manuale: man gauss-totale\n";
  // The version set in the project() line of CMakeLists.txt.
  const std::string version = std::string("gauss-totale ") + GT_PROJECT_VERSION + "\n";
  for (const auto& [argument, expected] : {std::pair{"--help", help}, {"--version", version}}) {
    SCOPED_TRACE(argument);
    Workdir dir;
    RunOptions options;
    options.args = {argument};
    ProgramRun run = run_program(dir, "", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
  }
}

// A help text that cannot be written is a failed write, reported as every other one is.
TEST(EndToEnd, HelpOnAFullDiskEndsWithTheReport) {
  Workdir dir;
  RunOptions options;
  options.args = {"--help"};
  options.stdout_kind = StdoutKind::kDiskFull;
  expect_report(run_program(dir, "", options), "EInOutError: Disk Full");
}

// Any other command line is ignored as before: the dialogue starts, and here ends at once on
// the empty input, exactly as without arguments.
TEST(EndToEnd, OtherArgumentsAreIgnored) {
  Workdir plain_dir;
  const ProgramRun plain = run_program(plain_dir, "");
  expect_report(plain, "EInOutError: Read past end of file");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help", "extra"},
                                             {"--version", "--help"},
                                             {"-h"},
                                             {"--HELP"},
                                             {"--version="},
                                             {"help"},
                                             {""}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Workdir dir;
    RunOptions options;
    options.args = args;
    const ProgramRun run = run_program(dir, "", options);
    expect_report(run, "EInOutError: Read past end of file");
    EXPECT_EQ(run.out, plain.out);
  }
}

}  // namespace
}  // namespace gt::testing
