// The built program under bad input and faults: malformed data files, sizes and settings out of
// range, arithmetic faults, odd file names, standard streams that end or break, signals, files
// in the way of the report files, runs sharing a folder, and a failure injected at each file
// operation. Every failure must end with the run-time error report and status 217, and no run
// may leave a file behind that was not there before, bar its report.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/program_runner.h"

namespace gt::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

const char kPrompt[] = " Nome file dati input = ";
const char kMissing[] = " Il file indicato non esiste, controllare e riprovare.\n\n";
const char kGateQuestion[] =
    " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
const char kEchoQuestion[] =
    " Vuoi la stampa a video della matrice globale/completa del sistema? (S/N)   ";
const char kNotice[] = " Ricerca della soluzione del sistema...elaborazione in corso.";
const char kElapsed[] = " Tempo di esecuzione: ";
const char kPause[] = " Premere INVIO per visualizzare i risultati.";
const char kClosing[] = " Premere INVIO per chiudere il programma.\n";

// sistema3.txt: the system whose solution is 1, 2, 3.
const char kSistema3[] = "VGA\n12 6\n3\n4 -2 4 12\n3 -6 8 15\n7 3 -8 -11\n";

// A diagonally dominant system of n equations with small whole coefficients, the same on every
// call; large enough that its load, scratch round trip and solving take seconds.
const std::string& large_system() {
  static const std::string text = [] {
    const int n = 1500;
    std::string s = "VGA\n10 4\n" + std::to_string(n) + "\n";
    uint32_t state = 12345;
    auto next_small = [&state] {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 16) % 19) - 9;
    };
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c <= n; ++c) {
        s += std::to_string(c == r ? 10 * n : next_small());
        s += c == n ? '\n' : ' ';
      }
    }
    return s;
  }();
  return text;
}

bool sanitized() { return std::getenv("GT_SANITIZED") != nullptr; }

// The data file's open: its open, its status query, and its flags read and set.
constexpr int kDataOpenCalls = 4;
// The file operation that opens the scratch file in a run of sistema3.txt: the data file's open,
// its one read and its close come first.
constexpr int kScratchOpen = kDataOpenCalls + 3;

// A system of two equations with output kind TXT, and the file operations of its report when an
// older output.txt of the same owner is there: the load and the gate take the first thirteen;
// the report's name resolution comes next (the working folder's open, the entry's status, its
// O_PATH open), then the older file's status query, its opening for writing, its status and its
// flags read and set, the new file's creation, its status, its permission bits, the flush that
// writes it, the new file's sync, its link, the rename over the older report, the folder's open
// and sync, and the close.
const char kTxt2[] = "TXT\n10 4\n2\n2 1 5\n1 -1 1\n";
const char kOlderReport[] = "an older, complete report\r\n";
constexpr int kReportOpen = 14;
constexpr int kReportCreation = kReportOpen + 8;
constexpr int kReportWrite = kReportOpen + 11;
constexpr int kReportSync = kReportOpen + 12;
constexpr int kReportRename = kReportOpen + 14;
constexpr int kReportFolderSync = kReportOpen + 16;

bool is_dir(const Workdir& dir, const std::string& name) {
  struct stat st;
  return lstat(dir.file(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_symlink_to(const Workdir& dir, const std::string& name, const std::string& target) {
  char buf[4096];
  ssize_t n = readlink(dir.file(name).c_str(), buf, sizeof buf);
  return n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target;
}

struct Row {
  std::string name;
  std::function<void(const Workdir&)> setup;  // files placed in the folder before the run
  std::string input;                          // standard input
  RunOptions options;
  int status = 0;          // expected exit status
  std::string class_line;  // the report's class line, for status 217
  // Texts that standard output holds, and the text it ends with ("" checks nothing).
  std::vector<std::string> shows;
  std::string ends_with;
  std::vector<std::string> never_shows;
  std::function<void(const Workdir&)> after;  // the folder afterwards
  // For interrupted runs: `interrupt_with` goes out once this holds.
  std::function<bool(const Workdir&, const RunningProgram&)> interrupt_when;
  int interrupt_with = SIGINT;
  bool needs_plain_address_space = false;  // sanitizers reserve huge address ranges
};

// Rows show by their names in the test listing.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::function<void(const Workdir&)> data_file(const std::string& contents) {
  return [contents](const Workdir& dir) { dir.write("dati.txt", contents); };
}

// The large system as the data file. Made when a row needs it, and never copied into a row:
// the rows live as long as the test program, and every child that it starts begins as a copy of
// it, its resident size included.
void large_data_file(const Workdir& dir) { dir.write("dati.txt", large_system()); }

// A failure while the data file loads: nothing after the name's echo on the console.
Row load_failure(const std::string& name, const std::string& contents,
                 const std::string& class_line) {
  Row row;
  row.name = name;
  row.setup = data_file(contents);
  row.input = "dati.txt\nn\nn\n\n\n";
  row.status = 217;
  row.class_line = class_line;
  row.ends_with = std::string(kPrompt) + "dati.txt\n";
  row.after = [contents](const Workdir& dir) {
    EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
    EXPECT_EQ(dir.read("dati.txt"), contents);
  };
  return row;
}

// A run that goes through to the closing prompt, whose Enter is echoed as an empty line.
Row complete_run(const std::string& name, const std::string& contents, const std::string& input) {
  Row row;
  row.name = name;
  row.setup = data_file(contents);
  row.input = input;
  row.status = 0;
  row.ends_with = std::string(kClosing) + "\n";
  return row;
}

// A failure after a load that went well: in the gate, the solving or the report.
Row late_failure(const std::string& name, const std::string& contents,
                 const std::string& class_line, const std::string& shown) {
  Row row;
  row.name = name;
  row.setup = data_file(contents);
  row.input = "dati.txt\nn\nn\n\n\n";
  row.status = 217;
  row.class_line = class_line;
  row.shows = {" Lettura e controllo del file di input completata.\n", shown};
  row.never_shows = {kPause};
  return row;
}

// A data-file name that must not open, followed by a good one.
Row refused_name(const std::string& name, const std::function<void(const Workdir&)>& setup,
                 const std::string& typed) {
  Row row;
  row.name = name;
  row.setup = [setup](const Workdir& dir) {
    setup(dir);
    dir.write("sistema3.txt", kSistema3);
  };
  row.input = typed + "\nsistema3.txt\nn\nn\n\n\n";
  row.status = 0;
  row.shows = {std::string(kPrompt) + typed + "\n" + kMissing + kPrompt + "sistema3.txt\n\n",
               " Incognita 3 =     3.000000\n"};
  row.ends_with = std::string(kClosing) + "\n";
  return row;
}

std::vector<Row> fault_rows() {
  std::vector<Row> rows;

  // ---- Malformed data files and values out of range ----
  rows.push_back(load_failure("malformed real", "VGA\n10 4\n2\n1 2,5 3\n4 5 6\n",
                              "EInOutError: Invalid input"));
  rows.push_back(load_failure("malformed count", "VGA\n10 4\n2.0\n1 2 3\n4 5 6\n",
                              "EInOutError: Invalid input"));
  rows.push_back(load_failure("negative count", "VGA\n10 -4\n2\n1 2 3\n4 5 6\n",
                              "EInOutError: Invalid input"));
  rows.push_back(load_failure("file ends two values early", "VGA\n10 4\n2\n1 2 3\n4\n",
                              "EInOutError: Invalid input"));
  rows.push_back(load_failure("file ends right after its last value", "VGA\n10 4\n2\n1 2 3\n4 5",
                              "EInOutError: Invalid input"));
  {
    Row row = complete_run("one missing value after a line end reads as 0",
                           "VGA\n10 4\n2\n1 2 3\n4 5\n", "dati.txt\nn\nn\n\n\n");
    row.shows = {" Incognita 1 =    -5.0000\n Incognita 2 =     4.0000\n"};
    rows.push_back(row);
  }
  rows.push_back(load_failure("byte 26 in the matrix", "VGA\n10 4\n2\n1 2 3\n4 \x1a 5 6\n",
                              "EInOutError: Invalid input"));
  rows.push_back(load_failure("byte 26 before n gives n = 0",
                              "VGA\n10 4\n\x1a"
                              "2\n1 2 3\n",
                              "ERangeError: Range check error"));
  rows.push_back(
      load_failure("file of the output kind alone", "VGA\n", "ERangeError: Range check error"));
  rows.push_back(load_failure("n = 0", "VGA\n10 4\n0\n1 2\n", "ERangeError: Range check error"));
  rows.push_back(load_failure("n = 2147483648", "VGA\n10 4\n2147483648\n1 2\n",
                              "ERangeError: Range check error"));
  rows.push_back(load_failure("n = 4294967295", "VGA\n10 4\n4294967295\n1 2\n",
                              "ERangeError: Range check error"));
  rows.push_back(
      load_failure("n = 4294967296", "VGA\n10 4\n4294967296\n1 2\n", "EInOutError: Invalid input"));
  rows.push_back(load_failure("width 32768", "VGA\n32768 4\n2\n1 2 3\n4 5 6\n",
                              "ERangeError: Range check error"));
  rows.push_back(load_failure("decimals 32768", "VGA\n10 32768\n2\n1 2 3\n4 5 6\n",
                              "ERangeError: Range check error"));
  rows.push_back(load_failure("width 4294967295", "VGA\n4294967295 4\n2\n1 2 3\n4 5 6\n",
                              "ERangeError: Range check error"));

  // ---- Systems too large for memory: refused before any value is read ----
  {
    Row row = load_failure("n beyond GT_MEMORY_LIMIT", "VGA\n10 4\n100000\n1 2 3\n",
                           "EOutOfMemory: Out of memory");
    row.options.env = {"GT_MEMORY_LIMIT=1000000000"};
    rows.push_back(row);
  }
  rows.push_back(load_failure("n = 2147483647 beyond any machine", "VGA\n10 4\n2147483647\n1 2\n",
                              "EOutOfMemory: Out of memory"));
  {
    // 3000 equations need some 576 MB: far below the machine, far above the address space.
    Row row = load_failure("n beyond the address-space limit", "VGA\n10 4\n3000\n1 2 3\n",
                           "EOutOfMemory: Out of memory");
    row.options.address_space_limit = 256u << 20;
    row.needs_plain_address_space = true;
    rows.push_back(row);
  }
  {
    Row row = complete_run("small system under the address-space limit", kSistema3,
                           "dati.txt\nn\nn\n\n\n");
    row.options.address_space_limit = 256u << 20;
    row.needs_plain_address_space = true;
    row.shows = {" Incognita 3 =     3.000000\n"};
    rows.push_back(row);
  }

  // ---- Arithmetic faults ----
  rows.push_back(late_failure("infinity among the coefficients", "VGA\n10 4\n2\n1 inf 1\n1 2 1\n",
                              "EInvalidOp: Invalid floating point operation", kGateQuestion));
  rows.push_back(late_failure("NaN among the coefficients", "VGA\n10 4\n2\n1 2 1\nNaN 2 1\n",
                              "EInvalidOp: Invalid floating point operation", kGateQuestion));
  rows.push_back(late_failure("coefficient beyond the range reads as infinity",
                              "VGA\n10 4\n2\n1 1e5000 1\n1 2 1\n",
                              "EInvalidOp: Invalid floating point operation", kGateQuestion));
  rows.push_back(late_failure("infinity on a right-hand side", "VGA\n10 4\n2\n1 0 -inf\n0 1 1\n",
                              "EInvalidOp: Invalid floating point operation", kEchoQuestion));
  rows.push_back(late_failure("singular by rounding",
                              "VGA\n10 4\n3\n-9 24 -12 1\n-5 0 4 1\n-2 -8 8 1\n",
                              "EZeroDivide: Division by zero",
                              " Determinante della matrice dei coefficienti del sistema = "
                              "-5.20417042793042128324E-0017 (k = 0)\n"));
  rows.push_back(late_failure("overflow in the determinant",
                              "VGA\n10 4\n2\n1 1e4932 1\n1 -1e4932 1\n",
                              "EOverflow: Floating point overflow", kGateQuestion));
  rows.push_back(late_failure("overflow in the elimination",
                              "VGA\n10 4\n2\n1 1 1e4932\n1 -1 -1e4932\n",
                              "EOverflow: Floating point overflow", kNotice));
  {
    Row row = complete_run("determinant beyond the range is shown as infinity",
                           "VGA\n10 4\n2\n1e3000 0 1\n0 1e3000 1\n", "dati.txt\nn\nn\n\n\n");
    row.shows = {"sistema =                          +Inf (k = 5480)\n",
                 " Incognita 1 =     0.0000\n"};
    rows.push_back(row);
  }

  // ---- Data-file names that do not open ----
  rows.push_back(refused_name(
      "a folder", [](const Workdir& dir) { mkdir(dir.file("cartella").c_str(), 0700); },
      "cartella"));
  rows.push_back(refused_name(
      "a named pipe", [](const Workdir& dir) { mkfifo(dir.file("tubo").c_str(), 0600); }, "tubo"));
  rows.push_back(refused_name(
      "a device", [](const Workdir&) {}, "/dev/zero"));
  rows.push_back(refused_name(
      "a name of blanks", [](const Workdir&) {}, "   "));
  // Regression: the name was cut at the NUL byte and opened the file named by its first part.
  rows.push_back(refused_name(
      "a name holding a NUL byte", [](const Workdir&) {}, std::string("sistema3.txt\0.bak", 17)));
  {
    const std::string kept(50, 'a');
    Row row =
        complete_run("a name of 53 characters is cut to 50", kSistema3, kept + "XYZ\nn\nn\n\n\n");
    row.setup = [kept](const Workdir& dir) { dir.write(kept, kSistema3); };
    row.shows = {std::string(kPrompt) + kept + "XYZ\n\n Lettura e controllo",
                 " Incognita 3 =     3.000000\n"};
    rows.push_back(row);
  }

  // ---- Standard input ending at each prompt, and byte 26 among the answers ----
  {
    Row row;
    row.name = "input ends at the name prompt";
    row.status = 217;
    row.class_line = "EInOutError: Read past end of file";
    row.ends_with = kPrompt;
    rows.push_back(row);
  }
  const std::vector<std::string> answers = {"dati.txt\n", "n\n", "n\n", "\n"};
  for (std::size_t given = 1; given <= answers.size(); ++given) {
    std::string input;
    for (std::size_t i = 0; i < given; ++i) input += answers[i];
    Row row =
        complete_run("input ends after " + std::to_string(given) + " answers", kSistema3, input);
    row.shows = {" Incognita 3 =     3.000000\n"};
    row.ends_with = kClosing;
    rows.push_back(row);
  }
  {
    Row row = complete_run("input ends at the zero-determinant prompt",
                           "VGA\n10 4\n2\n1 2 3\n2 4 6\n", "dati.txt\nn\n");
    row.ends_with = std::string(
                        " >>> Il sistema non ammette una sola soluzione >>> NON "
                        "RISOLVIBILE.\n\n") +
                    kClosing;
    rows.push_back(row);
  }
  {
    // Byte 26 ends the typed input: it answers yes, and every later answer is past the end.
    Row row = complete_run("byte 26 in the answers", kSistema3, "dati.txt\n\x1aN\nN\n\n\n");
    row.ends_with = kClosing;
    row.shows = {std::string(kGateQuestion) + "\n     4.000000    -2.000000     4.000000\n",
                 std::string(kEchoQuestion) + "\n\n Matrice globale/completa del sistema:\n"};
    rows.push_back(row);
  }
  {
    Row row;
    row.name = "byte 26 in the name";
    row.setup = [](const Workdir& dir) { dir.write("sistema3.txt", kSistema3); };
    row.input =
        "sist\x1a"
        "ema3.txt\nsistema3.txt\n";
    row.status = 217;
    row.class_line = "EInOutError: Read past end of file";
    row.ends_with = std::string(kPrompt) + "sist\n" + kMissing + kPrompt;
    rows.push_back(row);
  }

  // ---- Standard output that cannot be written ----
  for (auto [name, kind, class_line] :
       {std::tuple{"standard output closed", StdoutKind::kClosed,
                   "EInOutError: Invalid file handle"},
        std::tuple{"standard output a broken pipe", StdoutKind::kBrokenPipe,
                   "EInOutError: Unknown Run-Time error : 032"},
        std::tuple{"standard output on a full disk", StdoutKind::kDiskFull,
                   "EInOutError: Disk Full"}}) {
    Row row;
    row.name = name;
    row.setup = [](const Workdir& dir) { dir.write("sistema3.txt", kSistema3); };
    row.input = "sistema3.txt\nn\nn\n\n\n";
    row.options.stdout_kind = kind;
    row.status = 217;
    row.class_line = class_line;
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"sistema3.txt"});
    };
    rows.push_back(row);
  }

  // ---- Ctrl-C while a large system is worked on ----
  {
    Row row;
    row.name = "SIGINT while solving";
    row.setup = large_data_file;
    row.input = "dati.txt\nn\nn\n\n\n";
    row.options.timeout_seconds = 600;
    row.status = 130;
    row.interrupt_when = [](const Workdir&, const RunningProgram& program) {
      return program.out().find(kNotice) != std::string::npos;
    };
    row.never_shows = {kPause};
    rows.push_back(row);
  }
  for (auto [name, sig] : {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM},
                           std::pair{"SIGHUP", SIGHUP}, std::pair{"SIGUSR1", SIGUSR1}}) {
    Row row;
    row.name = std::string(name) + " during the scratch-file round trip";
    row.setup = large_data_file;
    row.input = "dati.txt\nn\nn\n\n\n";
    row.options.timeout_seconds = 600;
    row.status = 128 + sig;
    row.interrupt_when = [](const Workdir& dir, const RunningProgram& program) {
      return program.holds_unnamed_file_in(dir);
    };
    row.interrupt_with = sig;
    // The gate asks its question only after the round trip.
    row.never_shows = {kGateQuestion};
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
    };
    rows.push_back(row);
  }

  // ---- Entries named like the old scratch file, which are the user's own ----
  for (auto [name, make] :
       std::initializer_list<std::pair<const char*, std::function<void(const Workdir&)>>>{
           {"temp.dat an earlier file",
            [](const Workdir& dir) {
              dir.write("temp.dat", "1\r\n 9.00000000000000000000E+0000 ");
            }},
           {"temp.dat a folder",
            [](const Workdir& dir) {
              mkdir(dir.file("temp.dat").c_str(), 0700);
              dir.write("temp.dat/dentro", "kept");
            }},
           {"temp.dat a link to a file of the user's", [](const Workdir& dir) {
              dir.write("mio.txt", "the user's own file\n");
              if (symlink("mio.txt", dir.file("temp.dat").c_str()) != 0) FAIL() << "symlink";
            }}}) {
    Row row = complete_run(name, kSistema3, "dati.txt\nn\nn\n\n\n");
    row.setup = [make = make](const Workdir& dir) {
      dir.write("dati.txt", kSistema3);
      make(dir);
    };
    row.shows = {" Incognita 3 =     3.000000\n"};
    row.after = [](const Workdir& dir) {
      if (is_dir(dir, "temp.dat")) {
        EXPECT_EQ(dir.read("temp.dat/dentro"), "kept");
      } else if (dir.exists("mio.txt")) {
        EXPECT_TRUE(is_symlink_to(dir, "temp.dat", "mio.txt"));
        EXPECT_EQ(dir.read("mio.txt"), "the user's own file\n");
      } else {
        EXPECT_EQ(dir.read("temp.dat"), "1\r\n 9.00000000000000000000E+0000 ");
      }
    };
    rows.push_back(row);
  }
  {
    // Regression: a data file named temp.dat was deleted by the run that read it.
    Row row = complete_run("data file named temp.dat", kSistema3, "temp.dat\nn\nn\n\n\n");
    row.setup = [](const Workdir& dir) { dir.write("temp.dat", kSistema3); };
    row.shows = {" Incognita 3 =     3.000000\n"};
    row.after = [](const Workdir& dir) { EXPECT_EQ(dir.read("temp.dat"), kSistema3); };
    rows.push_back(row);
  }

  // ---- The scratch file where the folder refuses it ----
  for (auto [name, err] : {std::pair{"scratch file refused: EACCES", EACCES},
                           std::pair{"scratch file refused: EROFS", EROFS}}) {
    Row row =
        late_failure(name, kSistema3, "EInOutError: Access denied", " Elaborazione in corso...\n");
    row.options.env = {"GT_FAIL_FILE_OP=" + std::to_string(kScratchOpen) + ":" +
                       std::to_string(err)};
    row.never_shows = {kGateQuestion};
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
    };
    rows.push_back(row);
  }
  {
    // Without unnamed files the scratch file gets a name, which it loses at once.
    Row row = complete_run("file system without unnamed files", kSistema3, "dati.txt\nn\nn\n\n\n");
    row.options.env = {"GT_FAIL_FILE_OP=" + std::to_string(kScratchOpen) + ":" +
                       std::to_string(EOPNOTSUPP)};
    row.shows = {
        " Determinante della matrice dei coefficienti del sistema =  "
        "1.39999999999999999986E+0002 (k = 0)\n",
        " Incognita 3 =     3.000000\n"};
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
    };
    rows.push_back(row);
  }

  // ---- File-size limits ----
  {
    // Regression: a file-size limit killed the run by SIGXFSZ, with no report.
    const std::string wide = "TXT\n300 4\n10\n" + diagonal_rows(10);
    Row row = late_failure("file-size limit reached by the report", wide, "EInOutError: Disk Full",
                           std::string(kPause) + "\n");
    row.never_shows = {};
    row.options.file_size_limit = 16384;
    rows.push_back(row);
  }
  {
    Row row = late_failure("file-size limit reached by the scratch file",
                           "VGA\n10 4\n40\n" + diagonal_rows(40), "EInOutError: Disk Full",
                           " Elaborazione in corso...\n");
    row.options.file_size_limit = 16384;
    row.never_shows = {kGateQuestion};
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.names(), std::vector<std::string>{"dati.txt"});
    };
    rows.push_back(row);
  }

  // ---- Reports in the way of the data ----
  for (auto [name, data_name, hard_link] :
       {std::tuple{"data file named output.txt", "output.txt", false},
        std::tuple{"data file a hard link of output.txt", "dati.txt", true}}) {
    // Regression: the report replaced the data file it was made from.
    const std::string data = "TXT\n10 4\n2\n2 1 5\n1 -1 1\n";
    Row row = late_failure(name, data, "EInOutError: Access denied", std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [data, data_name = data_name, hard_link = hard_link](const Workdir& dir) {
      dir.write(data_name, data);
      if (hard_link && link(dir.file("dati.txt").c_str(), dir.file("output.txt").c_str()) != 0) {
        FAIL() << "link";
      }
    };
    row.input = std::string(data_name) + "\nn\nn\n\n\n";
    row.after = [data](const Workdir& dir) { EXPECT_EQ(dir.read("output.txt"), data); };
    rows.push_back(row);
  }
  {
    Row row = late_failure("output.txt a link to /dev/full", "TXT\n10 4\n2\n2 1 5\n1 -1 1\n",
                           "EInOutError: Disk Full", std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", "TXT\n10 4\n2\n2 1 5\n1 -1 1\n");
      if (symlink("/dev/full", dir.file("output.txt").c_str()) != 0) FAIL() << "symlink";
    };
    row.after = [](const Workdir& dir) {
      EXPECT_TRUE(is_symlink_to(dir, "output.txt", "/dev/full"));
    };
    rows.push_back(row);
  }
  {
    // Regression: opening a named pipe without a reader for writing waited for a reader forever.
    Row row =
        late_failure("output.txt a named pipe without a reader", "TXT\n10 4\n2\n2 1 5\n1 -1 1\n",
                     "EInOutError: Unknown Run-Time error : 006", std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", "TXT\n10 4\n2\n2 1 5\n1 -1 1\n");
      mkfifo(dir.file("output.txt").c_str(), 0600);
    };
    row.options.timeout_seconds = 20;
    row.after = [](const Workdir& dir) {
      struct stat st;
      EXPECT_TRUE(lstat(dir.file("output.txt").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    };
    rows.push_back(row);
  }
  // ---- A report replaced whole: a failure before the rename keeps the older one ----
  for (auto [name, op, err, class_line] :
       {std::tuple{"ENOSPC at the report's creation", kReportCreation, ENOSPC,
                   "EInOutError: Disk Full"},
        std::tuple{"ENOSPC at the report's write", kReportWrite, ENOSPC, "EInOutError: Disk Full"},
        std::tuple{"ENOSPC at the report's sync", kReportSync, ENOSPC, "EInOutError: Disk Full"},
        std::tuple{"ENOSPC at the report's rename", kReportRename, ENOSPC,
                   "EInOutError: Disk Full"},
        std::tuple{"EACCES at the report's rename", kReportRename, EACCES,
                   "EInOutError: Access denied"}}) {
    // Regression: the older report was emptied first, and a failure left half a report.
    Row row = late_failure(name, kTxt2, class_line, std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", kTxt2);
      dir.write("output.txt", kOlderReport);
    };
    row.options.env = {"GT_FAIL_FILE_OP=" + std::to_string(op) + ":" + std::to_string(err)};
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.read("output.txt"), kOlderReport);
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    };
    rows.push_back(row);
  }
  {
    // An operation after the rename: the new report is in place, so the rename is the one
    // counted before it, as the rows above take it.
    Row row = late_failure("EIO at the folder's sync after the report's rename", kTxt2,
                           "EInOutError: Unknown Run-Time error : 005", std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", kTxt2);
      dir.write("output.txt", kOlderReport);
    };
    row.options.env = {"GT_FAIL_FILE_OP=" + std::to_string(kReportFolderSync)};
    row.after = [](const Workdir& dir) {
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    };
    rows.push_back(row);
  }
  {
    // Regression: a file-size limit left a partial report in place of the complete one.
    const std::string wide = "TXT\n300 4\n10\n" + diagonal_rows(10);
    Row row = late_failure("file-size limit reached by the report over an older one", wide,
                           "EInOutError: Disk Full", std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [wide](const Workdir& dir) {
      dir.write("dati.txt", wide);
      dir.write("output.txt", kOlderReport);
    };
    row.options.file_size_limit = 16384;
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.read("output.txt"), kOlderReport);
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    };
    rows.push_back(row);
  }

  // ---- Reports written in place ----
  {
    Row row = complete_run("output.txt with another hard link", kTxt2, "dati.txt\nn\nn\n\n\n");
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", kTxt2);
      dir.write("output.txt", kOlderReport);
      if (link(dir.file("output.txt").c_str(), dir.file("copia.txt").c_str()) != 0) {
        FAIL() << "link";
      }
    };
    row.after = [](const Workdir& dir) {
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
      EXPECT_EQ(dir.read("copia.txt"), dir.read("output.txt"));
      struct stat a, b;
      EXPECT_TRUE(stat(dir.file("output.txt").c_str(), &a) == 0 &&
                  stat(dir.file("copia.txt").c_str(), &b) == 0 && a.st_ino == b.st_ino &&
                  a.st_nlink == 2);
    };
    rows.push_back(row);
  }
  {
    Row row = complete_run("output.txt a link to /dev/null", kTxt2, "dati.txt\nn\nn\n\n\n");
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", kTxt2);
      if (symlink("/dev/null", dir.file("output.txt").c_str()) != 0) FAIL() << "symlink";
    };
    row.after = [](const Workdir& dir) {
      EXPECT_TRUE(is_symlink_to(dir, "output.txt", "/dev/null"));
    };
    rows.push_back(row);
  }
  {
    Row row = late_failure("output.txt a folder", kTxt2, "EInOutError: Access denied",
                           std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", kTxt2);
      dir.write("output.txt/dentro", "kept");
    };
    row.after = [](const Workdir& dir) {
      EXPECT_EQ(dir.read("output.txt/dentro"), "kept");
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    };
    rows.push_back(row);
  }
  {
    Row row = late_failure("output.csv a folder", "XLS\n10 4\n2\n2 1 5\n1 -1 1\n",
                           "EInOutError: Access denied", std::string(kPause) + "\n");
    row.never_shows = {};
    row.setup = [](const Workdir& dir) {
      dir.write("dati.txt", "XLS\n10 4\n2\n2 1 5\n1 -1 1\n");
      mkdir(dir.file("output.csv").c_str(), 0700);
    };
    row.after = [](const Workdir& dir) {
      EXPECT_TRUE(is_dir(dir, "output.csv"));
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.csv"}));
    };
    rows.push_back(row);
  }
  return rows;
}

class FaultTable : public ::testing::TestWithParam<Row> {};

TEST_P(FaultTable, EndsAsItShould) {
  const Row& row = GetParam();
  if (row.needs_plain_address_space && sanitized()) GTEST_SKIP() << "sanitizers reserve memory";
  Workdir dir;
  if (row.setup) row.setup(dir);
  const std::vector<std::string> before = dir.names();
  ProgramRun run;
  if (row.interrupt_when) {
    RunningProgram program(dir, row.input, row.options);
    const bool reached = program.wait_until([&] { return row.interrupt_when(dir, program); },
                                            row.options.timeout_seconds);
    EXPECT_TRUE(reached) << "the program ended before the moment of the interruption";
    program.send_signal(row.interrupt_with);
    run = program.finish(row.options.timeout_seconds);
    // Ended by the signal itself, after its handler had tidied up.
    EXPECT_EQ(run.signal, row.interrupt_with);
  } else {
    run = run_program(dir, row.input, row.options);
  }
  EXPECT_FALSE(run.timed_out);
  if (row.status == 217) {
    expect_report(run, row.class_line);
  } else {
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.err, "");
  }
  for (const std::string& text : row.shows) EXPECT_THAT(run.out, HasSubstr(text));
  for (const std::string& text : row.never_shows) EXPECT_THAT(run.out, Not(HasSubstr(text)));
  if (!row.ends_with.empty()) {
    EXPECT_THAT(run.out, EndsWith(row.ends_with));
  }
  // Nothing is left behind but a report.
  for (const std::string& name : dir.names()) {
    bool known = name == "output.txt" || name == "output.csv";
    for (const std::string& earlier : before) known = known || name == earlier;
    EXPECT_TRUE(known) << name << " left behind";
  }
  if (row.after) row.after(dir);
}

// A test name of letters, digits and underscores from a row's name.
template <typename Param>
std::string case_name(const ::testing::TestParamInfo<Param>& info) {
  std::string name;
  for (char c : info.param.name) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (word) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(fault_rows()), case_name<Row>);

// Regression: the solving notice stayed in the console's buffer until the solving had ended,
// so a long solving ran with the notice not yet on the screen.
TEST(Faults, SolvingNoticeIsOnTheScreenWhileTheSystemIsSolved) {
  Workdir dir;
  dir.write("dati.txt", large_system());
  RunningProgram program(dir, "dati.txt\nn\nn\n\n\n");
  std::string seen;
  ASSERT_TRUE(program.wait_until(
      [&] {
        seen = program.out();
        return seen.find(kNotice) != std::string::npos;
      },
      600));
  EXPECT_THAT(seen, Not(HasSubstr(kElapsed)));
  program.send_signal(SIGINT);
  ProgramRun run = program.finish(60);
  EXPECT_EQ(run.status, 130);
}

// A failure injected at each file operation of a run with output kind TXT in turn, until a run
// meets no failure. The data file's open fails like a missing file; every other failure ends
// with the report, leaves no file behind and touches no file the run had not yet reached.
TEST(Faults, InjectedFailureAtEachFileOperationOfATxtRun) {
  const std::string data = "TXT\n10 4\n2\n2 1 5\n1 -1 1\n";
  const std::string earlier = "an earlier report\n";
  const std::string input = "dati.txt\nn\nn\n\n\n";
  int failing_runs = 0;
  int replaced_by_failing_runs = 0;
  bool completed = false;
  for (int op = 1; op <= 500 && !completed; ++op) {
    SCOPED_TRACE("GT_FAIL_FILE_OP=" + std::to_string(op));
    Workdir dir;
    dir.write("dati.txt", data);
    dir.write("output.txt", earlier);
    const bool data_open = op <= kDataOpenCalls;
    ProgramRun run = run_program(dir, data_open ? "dati.txt\n" : input,
                                 {"GT_FAIL_FILE_OP=" + std::to_string(op)});
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    EXPECT_EQ(dir.read("dati.txt"), data);
    if (run.status == 0) {
      completed = true;
      EXPECT_EQ(run.err, "");
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 = "));
      break;
    }
    ++failing_runs;
    if (data_open) {
      expect_report(run, "EInOutError: Read past end of file");
      EXPECT_EQ(run.out.substr(run.out.find(kPrompt)),
                std::string(kPrompt) + "dati.txt\n" + kMissing + kPrompt);
      EXPECT_EQ(dir.read("output.txt"), earlier);
      continue;
    }
    expect_report(run, "EInOutError: Unknown Run-Time error : 005");
    // The report writer comes after the pause for the results; before it, output.txt stays.
    if (run.out.find(kPause) == std::string::npos) {
      EXPECT_EQ(dir.read("output.txt"), earlier);
    }
    // The report is replaced whole: only the failures after its rename (the folder's open and
    // sync, the close) find the new one in place; every other keeps the earlier one.
    if (dir.read("output.txt") != earlier) {
      ++replaced_by_failing_runs;
      EXPECT_THAT(dir.read("output.txt"), EndsWith(" secondi.\r\n"));
    }
  }
  EXPECT_EQ(replaced_by_failing_runs, 3);
  EXPECT_TRUE(completed);
  // The load, the scratch round trip and the report each take several operations.
  EXPECT_GE(failing_runs, 10);
}

// The ways of the report and the scratch file that a plain TXT run does not take, each with a
// failure injected at each of its file operations in turn from `first_op` (those before it are
// the TXT run's, failed above) until a run meets no failure. Every failing run ends with the
// report and leaves the folder's names as they were.
struct OtherWay {
  std::string name;
  std::function<void(const Workdir&)> setup;  // besides dati.txt
  std::vector<std::string> names;             // the folder's names before and after
  std::string held;                           // failures every run of the way carries
  int first_op;
  std::vector<int> skipped;  // the operations that `held` fails already
  bool needs_root = false;   // a replacement whose owner differs from the run's
};

std::vector<OtherWay> other_ways() {
  const int named_scratch_calls = 2;  // its creation and its unlinking
  const int named_creation = kReportCreation + named_scratch_calls;
  return {
      {"named scratch file and named replacement",
       [](const Workdir& dir) { dir.write("output.txt", kOlderReport); },
       {"dati.txt", "output.txt"},
       std::to_string(kScratchOpen) + ":" + std::to_string(EOPNOTSUPP) + "," +
           std::to_string(named_creation) + ":" + std::to_string(EOPNOTSUPP),
       kScratchOpen + 1,
       {named_creation}},
      {"report written in place",
       [](const Workdir& dir) {
         dir.write("output.txt", kOlderReport);
         if (link(dir.file("output.txt").c_str(), dir.file("altro.txt").c_str()) != 0) {
           FAIL() << "link";
         }
       },
       {"altro.txt", "dati.txt", "output.txt"},
       "",
       kReportOpen,
       {}},
      {"report reached through an absolute link and a parent folder",
       [](const Workdir& dir) {
         ::mkdir(dir.file("sub").c_str(), 0755);
         dir.write("sub/rapporto.txt", kOlderReport);
         const std::string text = dir.file("sub") + "/../sub/rapporto.txt";
         if (symlink(text.c_str(), dir.file("output.txt").c_str()) != 0) FAIL() << "symlink";
       },
       {"dati.txt", "output.txt", "sub"},
       "",
       kReportOpen,
       {}},
      {"report on standard output through /proc",
       [](const Workdir& dir) {
         if (symlink("/dev/stdout", dir.file("output.txt").c_str()) != 0) FAIL() << "symlink";
       },
       {"dati.txt", "output.txt"},
       "",
       kReportOpen,
       {}},
      {"replacement given the older report's owner",
       [](const Workdir& dir) {
         dir.write("output.txt", kOlderReport);
         if (chown(dir.file("output.txt").c_str(), 65534, 65534) != 0) FAIL() << "chown";
       },
       {"dati.txt", "output.txt"},
       "",
       kReportOpen,
       {},
       true},
  };
}

void PrintTo(const OtherWay& way, std::ostream* os) { *os << way.name; }

class InjectedFailure : public ::testing::TestWithParam<OtherWay> {};

TEST_P(InjectedFailure, AtEachFileOperationOfTheWay) {
  const std::string input = "dati.txt\nn\nn\n\n\n";
  {
    const OtherWay& way = GetParam();
    if (way.needs_root && geteuid() != 0) GTEST_SKIP() << "only root gives a file another owner";
    int failing_runs = 0;
    bool completed = false;
    for (int op = way.first_op; op <= 500 && !completed; ++op) {
      if (std::find(way.skipped.begin(), way.skipped.end(), op) != way.skipped.end()) continue;
      const std::string failures = (way.held.empty() ? "" : way.held + ",") + std::to_string(op);
      SCOPED_TRACE("GT_FAIL_FILE_OP=" + failures);
      Workdir dir;
      dir.write("dati.txt", kTxt2);
      way.setup(dir);
      ProgramRun run = run_program(dir, input, {"GT_FAIL_FILE_OP=" + failures});
      EXPECT_EQ(dir.names(), way.names);
      EXPECT_EQ(dir.read("dati.txt"), kTxt2);
      if (run.status == 0) {
        completed = true;
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, EndsWith(std::string(kClosing) + "\n"));
        break;
      }
      ++failing_runs;
      expect_report(run, "EInOutError: Unknown Run-Time error : 005");
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(failing_runs, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, InjectedFailure, ::testing::ValuesIn(other_ways()),
                         case_name<OtherWay>);

// The transcript without the lines that differ from run to run (elapsed time, date).
std::string steady_lines(const std::string& out) {
  std::string kept;
  for (const std::string& line : lines_of(out)) {
    if (line.find(kElapsed) != std::string::npos) continue;
    if (line.find("Elaborazione effettuata il:") != std::string::npos) continue;
    kept += line;
    kept += '\n';
  }
  return kept;
}

// Regression: two runs in one folder shared the scratch file's name, and one read back the
// other's coefficients: a wrong determinant, a solvable system declared NON RISOLVIBILE, or a
// singular one let through. A stand-in keeps replacing and creating temp.dat throughout a run;
// the run must see none of it, and must leave whatever the stand-in left.
TEST(SharedFolder, ScratchFileOfAnotherRunIsNeverReadBack) {
  const int n = 1200;
  std::string data = "VGA\n10 4\n" + std::to_string(n) + "\n" + diagonal_rows(n);
  const std::string input = "dati.txt\nn\nn\n\n\n";
  const std::string foreign = "1\r\n 0.00000000000000000000E+0000 ";
  RunOptions options;
  options.timeout_seconds = 600;

  Workdir alone_dir;
  alone_dir.write("dati.txt", data);
  const ProgramRun alone = run_program(alone_dir, input, options);
  ASSERT_EQ(alone.status, 0) << alone.err;

  Workdir dir;
  dir.write("dati.txt", data);
  std::atomic<bool> stop{false};
  std::atomic<bool> round_trip_seen{false};
  std::thread stand_in([&] {
    for (long i = 0; !stop.load(); ++i) {
      if (i % 2 == 0) {
        dir.write("temp.dat.new", foreign);
        std::rename(dir.file("temp.dat.new").c_str(), dir.file("temp.dat").c_str());
      } else {
        std::remove(dir.file("temp.dat").c_str());
        dir.write("temp.dat", foreign);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  RunningProgram program(dir, input, options);
  program.wait_until(
      [&] {
        if (program.holds_unnamed_file_in(dir)) round_trip_seen = true;
        return program.out().find(kGateQuestion) != std::string::npos;
      },
      600);
  const ProgramRun shared = program.finish(600);
  stop = true;
  stand_in.join();

  EXPECT_TRUE(round_trip_seen.load()) << "the round trip was never seen under way";
  EXPECT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(steady_lines(shared.out), steady_lines(alone.out));
  EXPECT_EQ(dir.read("temp.dat"), foreign);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "temp.dat"}));
}

// Regression: two runs writing output.txt at the same moment left one file mixing both reports.
// Both wait at the pause before the report and are released together; afterwards the file is
// one whole report of one of them.
TEST(SharedFolder, ReportsOfTwoRunsDoNotMix) {
  const int n = 300;
  auto system = [](int shift) {
    return "TXT\n40 20\n" + std::to_string(n) + "\n" + diagonal_rows(n, shift);
  };
  const std::string input = "\nn\nn\n";
  RunOptions options;
  options.timeout_seconds = 300;
  options.input_stays_open = true;

  // Each report alone, for comparison.
  std::string alone[2];
  for (int k = 0; k < 2; ++k) {
    Workdir own;
    own.write("dati.txt", system(k));
    ProgramRun run = run_program(own, "dati.txt\nn\nn\n\n\n", {}, options.timeout_seconds);
    ASSERT_EQ(run.status, 0) << run.err;
    alone[k] = steady_lines(own.read("output.txt"));
  }
  ASSERT_NE(alone[0], alone[1]);

  Workdir dir;
  dir.write("uno.txt", system(0));
  dir.write("due.txt", system(1));
  RunningProgram first(dir, "uno.txt" + input, options);
  RunningProgram second(dir, "due.txt" + input, options);
  for (RunningProgram* program : {&first, &second}) {
    ASSERT_TRUE(
        program->wait_until([&] { return program->out().find(kPause) != std::string::npos; }, 300));
  }
  first.feed("\n\n");
  second.feed("\n\n");
  const ProgramRun one = first.finish(300);
  const ProgramRun two = second.finish(300);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(two.status, 0) << two.err;
  const std::string report = steady_lines(dir.read("output.txt"));
  EXPECT_TRUE(report == alone[0] || report == alone[1]) << "the two reports are mixed";
}

// ---- Reports replaced whole, and the names they are written through ----

bool folder_takes_unnamed_files(const Workdir& dir) {
  int fd = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Regression: a SIGKILL while the report was written left half a report that looked finished,
// in place of the complete older one. Killed inside the writing, the older report stays; killed
// right after the rename, the new report is there whole.
TEST(ReportReplacement, SigkillInsideTheWritingOrRightAfterTheRename) {
  const std::string data = "TXT\n40 20\n300\n" + diagonal_rows(300);  // some 3.6 MB of report
  Workdir alone_dir;
  alone_dir.write("dati.txt", data);
  const ProgramRun alone = run_program(alone_dir, "dati.txt\nn\nn\n\n\n", {}, 300);
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::string whole = steady_lines(alone_dir.read("output.txt"));
  for (const std::string pause : {"writing", "renamed"}) {
    SCOPED_TRACE(pause);
    Workdir dir;
    if (!folder_takes_unnamed_files(dir)) GTEST_SKIP() << "no unnamed files on this file system";
    dir.write("dati.txt", data);
    dir.write("output.txt", kOlderReport);
    RunOptions options;
    options.env = {"GT_REPORT_PAUSE=" + pause};
    options.timeout_seconds = 300;
    RunningProgram program(dir, "dati.txt\nn\nn\n\n\n", options);
    ASSERT_TRUE(program.wait_until([&] { return program.stopped(); }, 300));
    // Inside the writing the new report is an unnamed file of the folder.
    if (pause == "writing") {
      EXPECT_TRUE(program.holds_unnamed_file_in(dir));
    }
    program.send_signal(SIGKILL);
    const ProgramRun run = program.finish(60);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
    if (pause == "writing") {
      EXPECT_EQ(dir.read("output.txt"), kOlderReport);
    } else {
      EXPECT_EQ(steady_lines(dir.read("output.txt")), whole);
    }
  }
}

// Ctrl-C inside the report's writing: the older report stays and nothing is left, also where
// the new file has a name from its creation (a file system without unnamed files).
TEST(ReportReplacement, SigintInsideTheWritingKeepsTheOlderReport) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named replacement" : "unnamed replacement");
    Workdir dir;
    dir.write("dati.txt", kTxt2);
    dir.write("output.txt", kOlderReport);
    RunOptions options;
    options.env = {"GT_REPORT_PAUSE=writing"};
    if (named) {
      options.env.push_back("GT_FAIL_FILE_OP=" + std::to_string(kReportCreation) + ":" +
                            std::to_string(EOPNOTSUPP));
    }
    RunningProgram program(dir, "dati.txt\nn\nn\n\n\n", options);
    ASSERT_TRUE(program.wait_until([&] { return program.stopped(); }, 60));
    EXPECT_EQ(dir.names().size(), named ? 3u : 2u);
    program.send_signal(SIGINT);
    program.send_signal(SIGCONT);
    const ProgramRun run = program.finish(60);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(dir.read("output.txt"), kOlderReport);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
  }
}

// Regression: while another program held a lock on output.txt, the run waited for it with the
// previous screen showing and no sign of why.
TEST(ReportReplacement, ALockHeldOnTheOlderReportDoesNotStopTheRun) {
  Workdir dir;
  dir.write("dati.txt", kTxt2);
  dir.write("output.txt", kOlderReport);
  const int held = open(dir.file("output.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n", {}, 30);
  close(held);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
}

TEST(ReportReplacement, OwnerGroupAndModeOfTheOlderReportAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Workdir dir;
  dir.write("dati.txt", kTxt2);
  dir.write("output.txt", kOlderReport);
  ASSERT_EQ(chown(dir.file("output.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir.file("output.txt").c_str(), 0604), 0);
  const ino_t older = inode_of(dir.file("output.txt"));
  const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n");
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st;
  ASSERT_EQ(stat(dir.file("output.txt").c_str(), &st), 0);
  EXPECT_NE(st.st_ino, older);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
}

// A user who may not write output.txt is refused before anything is written; the same user
// with a file it may write gets its report.
TEST(ReportReplacement, ReadOnlyReportIsRefusedForAnUnprivilegedUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the launcher must be root to run the program as another user";
  for (mode_t mode : {0444, 0644}) {
    SCOPED_TRACE(mode);
    Workdir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    dir.write("dati.txt", kTxt2);
    dir.write("output.txt", kOlderReport);
    ASSERT_EQ(chown(dir.file("output.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.file("output.txt").c_str(), mode), 0);
    RunOptions options;
    options.unprivileged = true;
    const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n", options);
    if (run.status == 125) GTEST_SKIP() << "switching to uid 65534 is not permitted here";
    if (mode == 0444) {
      expect_report(run, "EInOutError: Access denied");
      EXPECT_THAT(run.out, EndsWith(std::string(kPause) + "\n\n"));
      EXPECT_EQ(dir.read("output.txt"), kOlderReport);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dati.txt", "output.txt"}));
  }
}

// Regression: in a sticky, world-writable folder an output.txt that another user had made a
// link to root's file was followed, and root's run replaced that file. One's own link there is
// followed, and the file it leads to is replaced whole and still reached through it.
TEST(ReportReplacement, LinksInAStickyFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  for (bool planted : {true, false}) {
    SCOPED_TRACE(planted ? "another user's link" : "one's own link");
    Workdir elsewhere;
    elsewhere.write("secret.txt", "root's own\n");
    ASSERT_EQ(chmod(elsewhere.file("secret.txt").c_str(), 0600), 0);
    const ino_t older = inode_of(elsewhere.file("secret.txt"));
    Workdir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
    dir.write("dati.txt", kTxt2);
    ASSERT_EQ(symlink(elsewhere.file("secret.txt").c_str(), dir.file("output.txt").c_str()), 0);
    if (planted) {
      ASSERT_EQ(lchown(dir.file("output.txt").c_str(), 65534, 65534), 0);
    }
    const ProgramRun run = run_program(dir, "dati.txt\nn\nn\n\n\n");
    EXPECT_TRUE(is_symlink_to(dir, "output.txt", elsewhere.file("secret.txt")));
    EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"secret.txt"});
    if (planted) {
      expect_report(run, "EInOutError: Access denied");
      EXPECT_EQ(elsewhere.read("secret.txt"), "root's own\n");
      EXPECT_EQ(inode_of(elsewhere.file("secret.txt")), older);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_THAT(dir.read("output.txt"), HasSubstr(" Incognita 2 =     1.0000\r\n"));
      EXPECT_NE(inode_of(elsewhere.file("secret.txt")), older);
      struct stat st;
      ASSERT_EQ(stat(elsewhere.file("secret.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
  }
}

}  // namespace
}  // namespace gt::testing
