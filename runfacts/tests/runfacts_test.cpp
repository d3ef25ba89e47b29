// Run facts as values, without a console: the clock readings and the elapsed time, the calendar
// and clock fields and their text, and the processor counts with the failure of each.
#include "runfacts/runfacts.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cpu_count.h"
#include "testsupport/cpu_topology.h"
#include "testsupport/stepping_clock.h"
#include "text/text.h"

namespace gt::runfacts {
namespace {

using testsupport::at;
using testsupport::Moment;
using testsupport::SteppingClock;

// ---- Execution clock ----------------------------------------------------------------------

struct ElapsedCase {
  Moment start, stop;
  // Compared with ==, so the expected value must be formed by the same long double steps as the
  // code: fraction plus whole seconds, subtraction, then the added day if there is one.
  long double seconds;  // the elapsed time to the bit
  const char* shown;    // in the fixed form with 3 decimals
};

class Elapsed : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(Elapsed, StopGivesTheDifferenceOfTheTwoReadings) {
  const ElapsedCase& c = GetParam();
  // Each reading takes the next moment, so the start must be read before the stop.
  SteppingClock clock({c.start, c.stop});

  const ClockReading start = INIZIO_OROLOGIO(clock);
  // The clock logs T for a time reading and D for a date reading; a second reading, or one of the
  // date, would change this string.
  EXPECT_EQ(clock.calls, "T");
  EXPECT_EQ(start.fields.ORA, c.start.time.hour);
  EXPECT_EQ(start.fields.CENT_SECONDI, c.start.time.hundredths);

  const ClockReading stop = FINE_OROLOGIO(clock);
  EXPECT_EQ(clock.calls, "TT");
  EXPECT_EQ(stop.fields.SECONDI, c.stop.time.second);
  EXPECT_EQ(stop.fields.CENT_SECONDI, c.stop.time.hundredths);
  const long double elapsed = elapsed_seconds(start.seconds, stop.seconds);
  // Exact equality is intended here; the next check covers the rounded text that is shown.
  EXPECT_EQ(elapsed, c.seconds);
  EXPECT_EQ(text::fixed_form(elapsed, 0, 3), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Elapsed,
    ::testing::Values(
        ElapsedCase{at(12, 0, 0, 10), at(12, 0, 0, 15),
                    (43200.0L + 15.0L / 100.0L) - (43200.0L + 10.0L / 100.0L), "0.050"},
        ElapsedCase{at(12, 0, 0, 10), at(12, 0, 0, 10), 0.0L, "0.000"},
        ElapsedCase{at(9, 59, 59, 95), at(10, 0, 1, 02),
                    (36001.0L + 2.0L / 100.0L) - (35999.0L + 95.0L / 100.0L), "1.070"},
        ElapsedCase{at(0, 0, 0, 0), at(23, 59, 59, 99), 86399.0L + 99.0L / 100.0L, "86399.990"},
        // Regression (negative time across midnight): a day is added.
        ElapsedCase{at(23, 59, 59, 99), at(0, 0, 0, 1),
                    (1.0L / 100.0L - (86399.0L + 99.0L / 100.0L)) + 86400.0L, "0.020"}));

// ---- Date and time fields -------------------------------------------------------------------

struct DateCase {
  Moment first, second;  // the date comes from the first reading, the time from the second
  const char* date;
  const char* time;
};

class DateFields : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFields, ReadOnceEachAndShownWithoutPadding) {
  const DateCase& c = GetParam();
  // Reading the date uses up the first moment, so the time comes from the second; swapping the two
  // calls below would change both results.
  SteppingClock clock({c.first, c.second});
  ClockFields fields;
  read_local_date(clock, fields);
  read_local_time(clock, fields);
  EXPECT_EQ(clock.calls, "DT");
  EXPECT_EQ(fields.ANNO, c.first.date.year);
  EXPECT_EQ(fields.GIORNO_SETTIMANA, c.first.date.weekday);
  EXPECT_EQ(fields.MINUTI, c.second.time.minute);
  // Read into the fields although append_time leaves the hundredths out.
  EXPECT_EQ(fields.CENT_SECONDI, c.second.time.hundredths);
  // The text already in the string shows whether the append functions keep what they find.
  std::string date = "[";
  append_date(date, fields);
  std::string time = "[";
  append_time(time, fields);
  EXPECT_EQ(date, std::string("[") + c.date);  // appended, never replacing
  EXPECT_EQ(time, std::string("[") + c.time);
}

// The day name follows the weekday field alone and is not worked out from the date: 2 gives
// Martedi', 6 the last name and 0 the first. One-digit values such as 9/3 and 14:5:7 stay without
// a leading zero.
INSTANTIATE_TEST_SUITE_P(Examples, DateFields,
                         ::testing::Values(DateCase{{{2021, 3, 9, 2}, {14, 5, 7, 42}},
                                                    {{2021, 3, 9, 2}, {14, 5, 7, 42}},
                                                    "Martedi' 9/3/2021",
                                                    "14:5:7"},
                                           DateCase{{{1999, 12, 31, 6}, {23, 59, 59, 99}},
                                                    {{1999, 12, 31, 6}, {23, 59, 59, 99}},
                                                    "Sabato 31/12/1999",
                                                    "23:59:59"},
                                           // Midnight passes between the two readings: the ending
                                           // day with the new day's time.
                                           DateCase{{{2021, 3, 7, 0}, {23, 59, 59, 99}},
                                                    {{2021, 3, 8, 1}, {0, 0, 0, 0}},
                                                    "Domenica 7/3/2021",
                                                    "0:0:0"}));

// append_date uses the weekday directly as an index, so the order of this table decides which name
// is shown.
TEST(DayNames, SundayFirst) {
  const char* const expected[7] = {"Domenica", "Lunedi'",  "Martedi'", "Mercoledi'",
                                   "Giovedi'", "Venerdi'", "Sabato"};
  for (int d = 0; d < 7; ++d) EXPECT_STREQ(NOMEGIORNO[d], expected[d]) << d;
}

// ---- Processor counts -----------------------------------------------------------------------

namespace fs = std::filesystem;

// The counts read a CPU topology tree of the test's own while the fixture lives.
class CpuCounts : public ::testing::Test {
 protected:
  // The path is relative to the root of the test's own topology tree.
  void put(const std::string& relative, const std::string& contents) {
    topology_.put(relative, contents);
  }
  void add_cpu(int cpu, int package, int core) { topology_.add_cpu(cpu, package, core); }
  // A count of 0 can be a success, so ok is checked separately from the number.
  static void expect_count(const CountReading& r, uint32_t count) {
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, count);
    EXPECT_EQ(r.failure_class, "");
  }
  // Every failure provoked in these tests is of the same class; only the message differs.
  static void expect_failure(const CountReading& r, const std::string& message) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure_class, "EOSError");
    EXPECT_EQ(r.failure_message, message);
  }

  testsupport::CpuTopology topology_;
};

TEST_F(CpuCounts, TwoSingleThreadedCores) {
  add_cpu(0, 0, 0);
  add_cpu(1, 0, 1);
  expect_count(logical_count(), 2);
  expect_count(physical_count(), 2);
}

TEST_F(CpuCounts, FourCoresWithTwoThreadsEach) {
  // cpu % 4 puts CPUs 0 and 4 on core 0, 1 and 5 on core 1 and so on: eight logical processors on
  // four cores.
  for (int cpu = 0; cpu < 8; ++cpu) add_cpu(cpu, 0, cpu % 4);
  expect_count(logical_count(), 8);
  expect_count(physical_count(), 4);
}

// With no CPU added, the logical count comes from the process's affinity mask, and the physical
// count is a successful 0 rather than a failure.
TEST_F(CpuCounts, NoPerCoreRecordsGiveTheAffinityCountAndNoCores) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  uint32_t affinity = 0;
  // Only CPUs 0 to 31 are counted, so the expected value is at most 32 even where the mask allows
  // more.
  for (int i = 0; i < 32; ++i) affinity += CPU_ISSET(i, &mask) ? 1 : 0;
  expect_count(logical_count(), affinity);
  expect_count(physical_count(), 0);
}

TEST_F(CpuCounts, UnreadableTopologyFailsBothCounts) {
  // CPU 0 is readable, so this shows that one bad record is enough to fail the whole count.
  add_cpu(0, 0, 0);
  put("cpu1/topology/physical_package_id", "0\n");
  put("cpu1/topology/core_id", "garbage\n");
  expect_failure(logical_count(), "An operating system call failed.");
  expect_failure(physical_count(), "An operating system call failed.");
}

TEST_F(CpuCounts, AnOsErrorCodeCarriesTheSystemsText) {
  add_cpu(0, 0, 0);
  // A directory stands where a file is expected, so reading it gives EISDIR. Unlike the garbage
  // text above, this failure has a system error code, which the message carries with the system's
  // own wording.
  fs::create_directories(topology_.root() /
                         "cpu1/topology/physical_package_id");  // reading it fails
  put("cpu1/topology/core_id", "1\n");
  expect_failure(logical_count(), "System error, (OS Code " + std::to_string(EISDIR) + "):\n" +
                                      std::strerror(EISDIR));
}

// Each count is obtained anew: a topology that turns unreadable after the logical count fails
// only the physical one.
TEST_F(CpuCounts, EachCountIsObtainedByItsOwnCall) {
  add_cpu(0, 0, 0);
  add_cpu(1, 0, 1);
  expect_count(logical_count(), 2);
  // Overwrites the valid core id that add_cpu wrote. Had the first call kept its findings for the
  // second, the physical count would still succeed.
  put("cpu1/topology/core_id", "garbage\n");
  expect_failure(physical_count(), "An operating system call failed.");
}

}  // namespace
}  // namespace gt::runfacts
