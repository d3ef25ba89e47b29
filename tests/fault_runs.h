// What the fault tests of the built program share: the program's texts they look for, the
// systems they load, the numbers of the file operations that a run makes in turn (for
// GT_FAIL_FILE_OP), and helpers that look at the folder a run leaves.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/program_runner.h"

namespace gt::testing {

inline constexpr char kPrompt[] = " Nome file dati input = ";
inline constexpr char kMissing[] = " Il file indicato non esiste, controllare e riprovare.\n\n";
inline constexpr char kGateQuestion[] =
    " Vuoi la stampa a video della matrice incompleta del sistema? (S/N)   ";
inline constexpr char kEchoQuestion[] =
    " Vuoi la stampa a video della matrice globale/completa del sistema? (S/N)   ";
inline constexpr char kNotice[] = " Ricerca della soluzione del sistema...elaborazione in corso.";
inline constexpr char kElapsed[] = " Tempo di esecuzione: ";
inline constexpr char kPause[] = " Premere INVIO per visualizzare i risultati.";
inline constexpr char kClosing[] = " Premere INVIO per chiudere il programma.\n";

// sistema3.txt: the system whose solution is 1, 2, 3.
inline constexpr char kSistema3[] = "VGA\n12 6\n3\n4 -2 4 12\n3 -6 8 15\n7 3 -8 -11\n";

// A diagonally dominant system of 1500 equations with small whole coefficients, the same on
// every call; large enough that its load, scratch round trip and solving take seconds.
const std::string& large_system();

// The tests run under the sanitizers (GT_SANITIZED set).
bool sanitized();

// The data file's open: its open, its status query, and its flags read and set.
inline constexpr int kDataOpenCalls = 4;
// The file operation that opens the scratch file in a run of sistema3.txt: the data file's open,
// its one read and its close come first.
inline constexpr int kScratchOpen = kDataOpenCalls + 3;

// A system of two equations with output kind TXT, and the file operations of its report when an
// older output.txt of the same owner is there: the load and the gate take the first thirteen;
// the report's name resolution comes next (the working folder's open, the entry's status, its
// O_PATH open), then the older file's status query, its opening for writing, its status and its
// flags read and set, the new file's creation, its status, its permission bits, the flush that
// writes it, the new file's sync, its link, the rename over the older report, the folder's open
// and sync, and the close.
inline constexpr char kTxt2[] = "TXT\n10 4\n2\n2 1 5\n1 -1 1\n";
inline constexpr char kOlderReport[] = "an older, complete report\r\n";
inline constexpr int kReportOpen = 14;
inline constexpr int kReportCreation = kReportOpen + 8;
inline constexpr int kReportWrite = kReportOpen + 11;
inline constexpr int kReportSync = kReportOpen + 12;
inline constexpr int kReportRename = kReportOpen + 14;
inline constexpr int kReportFolderSync = kReportOpen + 16;

// `name` in `dir` is a folder, or a symbolic link whose text is `target`.
bool is_dir(const Workdir& dir, const std::string& name);
bool is_symlink_to(const Workdir& dir, const std::string& name, const std::string& target);

// The transcript without the lines that differ from run to run (elapsed time, date).
std::string steady_lines(const std::string& out);

// A test name of letters, digits and underscores from a parameter's name.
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

}  // namespace gt::testing
