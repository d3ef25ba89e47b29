// The run facts as the run shows them: the elapsed-time line, the date-and-time line and the
// processor-count lines.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/steps.h"
#include "platform/cpu_count.h"
#include "runfacts/runfacts.h"
#include "testsupport/cpu_topology.h"
#include "testsupport/scripted_console.h"
#include "testsupport/stepping_clock.h"
#include "text/run_error.h"
#include "text/text.h"

namespace gt::frontend {
namespace {

using testsupport::at;
using testsupport::Moment;
using testsupport::SteppingClock;

// ---- Execution clock ----------------------------------------------------------------------

struct ElapsedCase {
  Moment start, stop;
  const char* shown;
};

class ElapsedLine : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedLine, ShowsTheDifferenceWithThreeDecimalsInYellow) {
  const ElapsedCase& c = GetParam();
  SteppingClock clock({c.start, c.stop});
  testsupport::ScriptedConsole con;

  const runfacts::ClockReading start = runfacts::INIZIO_OROLOGIO(clock);
  EXPECT_EQ(con.marked(), "");  // starting the clock writes nothing
  EXPECT_EQ(start.fields.ORA, c.start.time.hour);
  EXPECT_EQ(start.fields.CENT_SECONDI, c.start.time.hundredths);

  const runfacts::ClockReading stop = FINE_OROLOGIO(con, clock, start.seconds);
  EXPECT_EQ(con.marked(),
            std::string("{fg 7} Tempo di esecuzione: {fg 14}") + c.shown + "{fg 7} secondi.\n");
  EXPECT_EQ(con.foreground(), platform::kLightGrey);
  EXPECT_EQ(clock.calls, "TT");
  EXPECT_EQ(stop.fields.SECONDI, c.stop.time.second);
  EXPECT_EQ(stop.fields.CENT_SECONDI, c.stop.time.hundredths);
  // The report's value, computed from the same two readings, is the one shown.
  const long double elapsed = runfacts::elapsed_seconds(start.seconds, stop.seconds);
  EXPECT_GE(elapsed, 0.0L);
  EXPECT_EQ(text::fixed_form(elapsed, 0, 3), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ElapsedLine,
    ::testing::Values(ElapsedCase{at(12, 0, 0, 10), at(12, 0, 0, 15), "0.050"},
                      ElapsedCase{at(12, 0, 0, 10), at(12, 0, 0, 10), "0.000"},
                      ElapsedCase{at(9, 59, 59, 95), at(10, 0, 1, 02), "1.070"},
                      ElapsedCase{at(0, 0, 0, 0), at(23, 59, 59, 99), "86399.990"},
                      // Regression (negative time across midnight): a day is added.
                      ElapsedCase{at(23, 59, 59, 99), at(0, 0, 0, 1), "0.020"}));

// ---- Date and time --------------------------------------------------------------------------

struct DateCase {
  Moment first, second;  // the date comes from the first reading, the time from the second
  const char* line;
};

class DateLine : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateLine, ReadsTheDateThenTheTimeAndWritesThemWithoutPadding) {
  const DateCase& c = GetParam();
  SteppingClock clock({c.first, c.second});
  testsupport::ScriptedConsole con;

  const runfacts::ClockFields fields = DATETIME(con, clock);
  EXPECT_EQ(con.plain(), c.line);
  EXPECT_EQ(con.marked(), c.line);  // no colour of its own
  EXPECT_EQ(clock.calls, "DT");
  EXPECT_EQ(fields.ANNO, c.first.date.year);
  EXPECT_EQ(fields.GIORNO_SETTIMANA, c.first.date.weekday);
  EXPECT_EQ(fields.MINUTI, c.second.time.minute);
  EXPECT_EQ(fields.CENT_SECONDI, c.second.time.hundredths);
}

Moment on(platform::LocalDate d, platform::LocalTime t) { return Moment{d, t}; }

INSTANTIATE_TEST_SUITE_P(
    Examples, DateLine,
    ::testing::Values(
        DateCase{on({2021, 3, 9, 2}, {14, 5, 7, 42}), on({2021, 3, 9, 2}, {14, 5, 7, 42}),
                 " - Elaborazione effettuata il: Martedi' 9/3/2021 alle ore 14:5:7.\n"},
        DateCase{on({2021, 3, 5, 5}, {9, 7, 3, 0}), on({2021, 3, 5, 5}, {9, 7, 3, 0}),
                 " - Elaborazione effettuata il: Venerdi' 5/3/2021 alle ore 9:7:3.\n"},
        DateCase{on({1999, 12, 31, 6}, {23, 59, 59, 99}), on({1999, 12, 31, 6}, {23, 59, 59, 99}),
                 " - Elaborazione effettuata il: Sabato 31/12/1999 alle ore 23:59:59.\n"},
        // Midnight passes between the two readings: the ending day with the new day's time.
        DateCase{on({2021, 3, 7, 0}, {23, 59, 59, 99}), on({2021, 3, 8, 1}, {0, 0, 0, 0}),
                 " - Elaborazione effettuata il: Domenica 7/3/2021 alle ore 0:0:0.\n"}));

// One week, Sunday to Saturday, as the calendar gives its days (0 = Sunday): each day's line
// names that day.
INSTANTIATE_TEST_SUITE_P(
    EveryDayOfAWeek, DateLine,
    ::testing::Values(
        DateCase{on({2021, 3, 7, 0}, {8, 0, 0, 0}), on({2021, 3, 7, 0}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Domenica 7/3/2021 alle ore 8:0:0.\n"},
        DateCase{on({2021, 3, 8, 1}, {8, 0, 0, 0}), on({2021, 3, 8, 1}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Lunedi' 8/3/2021 alle ore 8:0:0.\n"},
        DateCase{on({2021, 3, 9, 2}, {8, 0, 0, 0}), on({2021, 3, 9, 2}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Martedi' 9/3/2021 alle ore 8:0:0.\n"},
        DateCase{on({2021, 3, 10, 3}, {8, 0, 0, 0}), on({2021, 3, 10, 3}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Mercoledi' 10/3/2021 alle ore 8:0:0.\n"},
        DateCase{on({2021, 3, 11, 4}, {8, 0, 0, 0}), on({2021, 3, 11, 4}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Giovedi' 11/3/2021 alle ore 8:0:0.\n"},
        DateCase{on({2021, 3, 12, 5}, {8, 0, 0, 0}), on({2021, 3, 12, 5}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Venerdi' 12/3/2021 alle ore 8:0:0.\n"},
        DateCase{on({2021, 3, 13, 6}, {8, 0, 0, 0}), on({2021, 3, 13, 6}, {8, 0, 0, 0}),
                 " - Elaborazione effettuata il: Sabato 13/3/2021 alle ore 8:0:0.\n"}));

// ---- Processor counts -----------------------------------------------------------------------

namespace fs = std::filesystem;

// The counts read a CPU topology tree of the test's own while the fixture lives.
class CpuCounts : public ::testing::Test {
 protected:
  void put(const std::string& relative, const std::string& contents) {
    topology_.put(relative, contents);
  }
  void add_cpu(int cpu, int package, int core) { topology_.add_cpu(cpu, package, core); }

  std::string numcpu_output() {
    testsupport::ScriptedConsole con;
    NUMCPU(con);
    EXPECT_EQ(con.marked(), con.plain());  // written in the colour in force
    return con.plain();
  }

  testsupport::CpuTopology topology_;
};

TEST_F(CpuCounts, TwoSingleThreadedCores) {
  add_cpu(0, 0, 0);
  add_cpu(1, 0, 1);
  EXPECT_EQ(numcpu_output(),
            " - CPU logiche utilizzate: 2\n"
            " - CPU fisiche utilizzate: 2\n");
}

TEST_F(CpuCounts, FourCoresWithTwoThreadsEach) {
  for (int cpu = 0; cpu < 8; ++cpu) add_cpu(cpu, 0, cpu % 4);
  EXPECT_EQ(numcpu_output(),
            " - CPU logiche utilizzate: 8\n"
            " - CPU fisiche utilizzate: 4\n");
}

TEST_F(CpuCounts, NoPerCoreRecordsGiveTheAffinityCountAndNoCores) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  int affinity = 0;
  for (int i = 0; i < 32; ++i) affinity += CPU_ISSET(i, &mask) ? 1 : 0;
  EXPECT_EQ(numcpu_output(), " - CPU logiche utilizzate: " + std::to_string(affinity) +
                                 "\n - CPU fisiche utilizzate: 0\n");
}

TEST_F(CpuCounts, AFailedFirstCountReplacesBothLines) {
  add_cpu(0, 0, 0);
  put("cpu1/topology/physical_package_id", "0\n");
  put("cpu1/topology/core_id", "garbage\n");
  EXPECT_EQ(numcpu_output(), "EOSError: An operating system call failed.\n");
}

TEST_F(CpuCounts, AnOsErrorCodeSpansTwoLines) {
  add_cpu(0, 0, 0);
  fs::create_directories(topology_.root() /
                         "cpu1/topology/physical_package_id");  // reading it fails
  put("cpu1/topology/core_id", "1\n");
  EXPECT_EQ(numcpu_output(), "EOSError: System error, (OS Code " + std::to_string(EISDIR) + "):\n" +
                                 std::strerror(EISDIR) + "\n");
}

// A console that runs a hook after writing a text that contains `trigger`.
class HookedConsole : public testsupport::ScriptedConsole {
 public:
  HookedConsole(std::string trigger, std::function<void()> hook)
      : trigger_(std::move(trigger)), hook_(std::move(hook)) {}
  void write(std::string_view text) override {
    ScriptedConsole::write(text);
    if (text.find(trigger_) != std::string_view::npos) hook_();
  }

 private:
  std::string trigger_;
  std::function<void()> hook_;
};

TEST_F(CpuCounts, AFailedPhysicalCountKeepsTheLogicalLine) {
  add_cpu(0, 0, 0);
  add_cpu(1, 0, 1);
  // The topology turns unreadable once the logical line is out, before the physical count.
  HookedConsole con("logiche", [&] { put("cpu1/topology/core_id", "garbage\n"); });
  NUMCPU(con);
  EXPECT_EQ(con.plain(),
            " - CPU logiche utilizzate: 2\n"
            "EOSError: An operating system call failed.\n");
}

// Regression (swallowed console failure): only the counts are guarded, a failed write of a
// count line still ends the run.
TEST_F(CpuCounts, AFailedConsoleWriteIsNotTakenForACountFailure) {
  add_cpu(0, 0, 0);
  HookedConsole con("logiche", [] { throw text::io_error(101); });
  try {
    NUMCPU(con);
    ADD_FAILURE() << "the console failure was swallowed";
  } catch (const text::RunError& e) {
    EXPECT_EQ(e.class_name(), "EInOutError");
    EXPECT_EQ(e.message(), "Disk Full");
  }
  EXPECT_EQ(con.plain(), " - CPU logiche utilizzate: 1");
}

}  // namespace
}  // namespace gt::frontend
