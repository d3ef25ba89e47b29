// The memory budget: what each stage of a run adds, the files of a folder held in memory, and
// the threads that a room admits.
#include "frontend/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "frontend/frontend.h"
#include "numeric/kernels/compact_solver.h"
#include "numeric/kernels/kernels.h"
#include "numeric/stages.h"
#include "numeric/text_sharing.h"
#include "report/report.h"
#include "runstate/loaded_data.h"
#include "runstate/run_state.h"
#include "text/text.h"
#include "workpool/work_pool.h"

namespace gt::frontend {
namespace {

constexpr long double kInf = std::numeric_limits<long double>::infinity();

RunShape shape_of(uint32_t n, uint64_t value_text, bool report, bool in_memory,
                  uint64_t old_report = 0) {
  RunShape shape;
  shape.n = n;
  shape.value_text = value_text;
  shape.writes_report = report;
  shape.folder_in_memory = in_memory;
  shape.old_report = old_report;
  return shape;
}

TEST(PeakMemory, CountsEveryMatrixAndSaturates) {
  // The loaded matrix packed (2 x 3 values of 10 bytes), the working block of T and then AB
  // (2 rows of 3 records of 12 bytes, each row in 3 slots of 16), X and C, and what
  // numeric::kernels::detgen_in_place_records takes besides.
  EXPECT_EQ(peak_memory_bytes(2),
            6 * 10 + (6 + 2 + 2) * sizeof(long double) + numeric::kernels::detgen_work_bytes(2));
  EXPECT_GT(numeric::kernels::detgen_work_bytes(2), 2 * sizeof(long double));
  EXPECT_EQ(peak_memory_bytes(2147483647), UINT64_MAX);
}

// What each stage states it takes, in the terms the budget adds up: the run's record (T lives in
// its working block), the gate's scratch text and factorisation, and a report's lines and file.
TEST(MemoryBudget, EachStageStatesItsOwnMemory) {
  const uint32_t n = 1000;
  const uint64_t real = sizeof(long double);
  EXPECT_EQ(runstate::loaded_data_bytes(n), uint64_t{n} * (n + 1) * 10);
  // The working block's rows: 1001 records of 12 bytes, 12,012 bytes, in 751 slots of 16.
  EXPECT_EQ(runstate::solving_arrays_bytes(n), uint64_t{n} * 751 * real + 2 * uint64_t{n} * real);
  EXPECT_EQ(runstate::solving_arrays_bytes(n) - 2 * uint64_t{n} * real,
            numeric::kernels::solver_work_bytes(n));
  const numeric::GateMemory gate = numeric::gate_memory(n);
  EXPECT_EQ(gate.scratch_text, 4 + 2 + uint64_t{n} * n * 30);
  EXPECT_EQ(gate.factorisation, numeric::kernels::detgen_work_bytes(n));
  EXPECT_EQ(peak_memory_bytes(n), runstate::loaded_data_bytes(n) +
                                      runstate::solving_arrays_bytes(n) + gate.factorisation);
  // A row of 1001 values of 12 characters and their separators, twice, and the 64 KiB buffers.
  EXPECT_EQ(report::row_text_bytes(n, 12), 2 * uint64_t{n + 1} * 14 + (uint64_t{4} << 16));
  EXPECT_EQ(report::report_file_bytes(n, 12),
            uint64_t{n} * ((n + 1) * 14 + 2) + uint64_t{n} * (14 + 32) + 4096);
  EXPECT_EQ(numeric::gate_memory(4294967295u).scratch_text, UINT64_MAX);
  EXPECT_EQ(report::report_file_bytes(4294967295u, kMaxPrintSetting), UINT64_MAX);
}

TEST(MemoryBudget, EachStageAndFileCountsWhereItTakesMemory) {
  const uint32_t n = 1000;
  const uint64_t arrays = peak_memory_bytes(n);
  const uint64_t work = numeric::kernels::detgen_work_bytes(n);
  const uint64_t scratch = 4 + 2 + uint64_t{n} * n * 30;
  const uint64_t text = numeric::text_buffer_bytes(1);
  const RunShape disk = shape_of(n, 12, true, false, 5000000);
  // On disk no file takes memory: the peak is the gate's arrays, mapped and resident alike.
  EXPECT_EQ(mapped_need(disk, 1), arrays + text + kProgramMargin);
  EXPECT_EQ(resident_need(disk, 1), arrays + text + kProgramMargin);
  // In memory the scratch file, larger than detgen's work storage, stands in its place.
  const RunShape screen = shape_of(n, 12, false, true, 5000000);
  EXPECT_EQ(mapped_need(screen, 1), arrays + text + kProgramMargin);
  EXPECT_EQ(resident_need(screen, 1), arrays - work + scratch + text + kProgramMargin);
  // Wide fields make the report outgrow the gate: the new report and the old one count, and
  // the old one only where a report is written.
  const RunShape wide = shape_of(n, 200, true, true, 0);
  const RunShape wide_old = shape_of(n, 200, true, true, 5000000);
  const RunShape wide_screen = shape_of(n, 200, false, true, 5000000);
  const uint64_t lasting =
      uint64_t{n} * (n + 1) * 10 + uint64_t{n} * 751 * 16 + 2 * uint64_t{n} * 16;
  EXPECT_GE(resident_need(wide, 1), lasting + uint64_t{n} * (n + 1) * 202 + kProgramMargin);
  EXPECT_GT(resident_need(wide, 1), arrays + kProgramMargin);
  EXPECT_EQ(resident_need(wide_old, 1), resident_need(wide, 1) + 5000000);
  EXPECT_LT(resident_need(wide_screen, 1), resident_need(wide, 1));
  // Each thread beyond the caller adds its stack and its share of the text buffers to both.
  const uint64_t worker = workpool::worker_memory_bytes();
  EXPECT_GE(worker, workpool::kWorkerStackBytes);
  const uint64_t text4 = numeric::text_buffer_bytes(4);
  EXPECT_GE(text4 - text, 3 * numeric::kTextBlockBytes);
  EXPECT_EQ(mapped_need(disk, 4), mapped_need(disk, 1) + 3 * worker + text4 - text);
  EXPECT_EQ(resident_need(screen, 4), resident_need(screen, 1) + 3 * worker + text4 - text);
  EXPECT_EQ(mapped_need(shape_of(2147483647, 12, true, true), 1), UINT64_MAX);
}

TEST(MemoryBudget, FewerThreadsBeforeTheRefusal) {
  const RunShape shape = shape_of(500, 12, true, true, 100000);
  const uint64_t mapped4 = mapped_need(shape, 4), mapped2 = mapped_need(shape, 2);
  const uint64_t resident4 = resident_need(shape, 4), resident1 = resident_need(shape, 1);
  struct Case {
    const char* name;
    platform::MemoryRoom room;
    uint32_t threads;
  };
  const Case cases[] = {
      {"no limit", {}, 4},
      {"every room just enough for four", {mapped4, mapped4, resident4}, 4},
      {"address space a byte short of four", {mapped4 - 1, UINT64_MAX, UINT64_MAX}, 3},
      {"data room for two", {UINT64_MAX, mapped2, UINT64_MAX}, 2},
      {"resident room for one", {UINT64_MAX, UINT64_MAX, resident1}, 1},
      {"resident room a byte short of one", {UINT64_MAX, UINT64_MAX, resident1 - 1}, 0},
      {"data room a byte short of one", {UINT64_MAX, mapped_need(shape, 1) - 1, UINT64_MAX}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(threads_that_fit(shape, 4, c.room), c.threads);
  }
  EXPECT_EQ(threads_that_fit(shape, 0, {}), 1u);
}

// Every value's fixed form, its sign included, is at most as long as the bound that the
// largest magnitude gives, however wide the field.
TEST(MemoryBudget, LongestValueTextBoundsEveryValue) {
  struct Case {
    uint32_t width, decimals;
    long double largest;
  };
  const Case cases[] = {{12, 6, 1000.0L}, {0, 3, 12345.5L},  {0, 0, 0.0L},    {0, 4, 99.99995L},
                        {5, 2, 1e300L},   {300, 2, 1e300L},  {0, 216, 1e38L}, {40, 30, 1e200L},
                        {0, 0, 9.5L},     {10, 32767, 1.0L}, {0, 2, 1e250L}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.decimals) + " " +
                 text::default_form(c.largest));
    const uint64_t bound = longest_value_text(c.width, c.decimals, c.largest);
    EXPECT_GE(bound, c.width);
    const int32_t w = static_cast<int32_t>(c.width), d = static_cast<int32_t>(c.decimals);
    for (long double v :
         {c.largest, -c.largest, c.largest / 3, -c.largest / 7, -0.0L, kInf, -kInf}) {
      EXPECT_LE(text::fixed_form(v, w, d).size(), bound) << text::default_form(v);
    }
  }
  // The bound is tight for the largest negative value: a report is not overestimated tenfold.
  EXPECT_EQ(longest_value_text(0, 6, 1000.0L), text::fixed_form(-1000.0L, 0, 6).size());
}

}  // namespace
}  // namespace gt::frontend
