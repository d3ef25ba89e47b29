// The built program under bad input and faults, as one table of runs: malformed data files,
// sizes and settings out of range, arithmetic faults, odd file names, standard streams that end
// or break, signals, entries in the way of the scratch file and the reports, file-size limits and
// failures injected at the report's steps. Every failure must end with the run-time error report
// and status 217, and no run may leave a file behind that was not there before, bar its report.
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

#include "tests/fault_runs.h"
#include "tests/program_runner.h"

namespace gt::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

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
    // 4000 equations need some 420 MB: far below the machine, far above the address space.
    Row row = load_failure("n beyond the address-space limit", "VGA\n10 4\n4000\n1 2 3\n",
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

}  // namespace
}  // namespace gt::testing
