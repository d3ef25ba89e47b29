// The run's record: it takes over the loaded data read-only and makes the working arrays for its
// order; and the packed matrix that the load fills keeps every value's bits.
#include "runstate/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "extended/extended.h"

namespace gt::runstate {
namespace {

TEST(RunRecord, TakesOverTheLoadedDataAndMakesZerosOfTheWorkingArrays) {
  LoadedData data;
  data.SETOUTPUT = "txt";
  data.SETNUMTOT = 12;
  data.SETNUMVIRG = 6;
  data.N = 2;
  data.loaded_matrix = PackedMatrix(2, 3);
  data.loaded_matrix.set(0, 1, -0.0L);
  data.loaded_matrix.set(1, 2, 7);
  const extended::Packed* loaded = data.loaded_matrix.data();
  const RunState run(std::move(data));
  // The loaded matrix is taken over, not copied; the working block is the system's size and
  // holds zeros until the gate and the solver fill it.
  EXPECT_EQ(run.loaded_matrix().data(), loaded);
  EXPECT_TRUE(std::signbit(run.loaded_matrix().value(0, 1)));
  EXPECT_EQ(run.loaded_matrix().value(1, 2), 7.0L);
  EXPECT_EQ(run.AB.rows(), 2u);
  EXPECT_EQ(run.AB.cols(), 3u);
  for (const long double x : run.AB.values()) EXPECT_TRUE(extended::same_bits(x, 0.0L));
  EXPECT_EQ(run.X, (std::vector<long double>{0, 0}));
  EXPECT_EQ(run.C, (std::vector<long double>{0, 0}));
  EXPECT_EQ(run.N(), 2u);
  EXPECT_EQ(run.data().SETOUTPUT, "txt");
  EXPECT_EQ(run.data().SETNUMTOT, 12u);
  EXPECT_EQ(run.data().SETNUMVIRG, 6u);
}

TEST(RunRecord, BytesCountTheWorkingArraysAndTheLoadedMatrixPacked) {
  EXPECT_EQ(solving_arrays_bytes(2), (6 + 2 + 2) * sizeof(long double));
  // 1001 records of 12 bytes a row, 12,012 bytes, in 751 slots.
  EXPECT_EQ(solving_arrays_bytes(1000), (1000 * 751 + 2 * 1000) * sizeof(long double));
  EXPECT_EQ(loaded_data_bytes(2), 6 * extended::kBytes);
  EXPECT_EQ(solving_arrays_bytes(4294967295u), UINT64_MAX);
  EXPECT_EQ(loaded_data_bytes(4294967295u), UINT64_MAX);
}

// A row of the working block holds n + 1 records of 12 bytes in whole 16-byte slots, with no
// more than one slot's spare: a row of n + 1 slots where 4 records fill 3 slots exactly.
TEST(RunRecord, ABlockRowHoldsTheRecordsOfARowInWholeSlots) {
  struct Row {
    uint32_t n, slots;
  };
  for (const Row& r : {Row{0, 1}, Row{1, 2}, Row{2, 3}, Row{3, 3}, Row{4, 4}, Row{7, 6},
                       Row{1000, 751}, Row{4294967295u, 3221225472u}}) {
    EXPECT_EQ(block_row_slots(r.n), r.slots) << r.n;
    EXPECT_GE(uint64_t{block_row_slots(r.n)} * 16, (uint64_t{r.n} + 1) * 12) << r.n;
    EXPECT_LT(uint64_t{block_row_slots(r.n)} * 16, (uint64_t{r.n} + 1) * 12 + 16) << r.n;
  }
}

// Each value of a packed matrix takes its 10 bytes, row after row, and comes back with its bits:
// zeros of both signs, a denormal, the extremes, a NaN with its payload.
TEST(PackedMatrix, EveryValueComesBackWithItsBitsInTenBytes) {
  const long double values[] = {-0.0L,
                                0.0L,
                                std::numeric_limits<long double>::denorm_min(),
                                -std::numeric_limits<long double>::max(),
                                extended::from_fields(0x7FFF, 0xC000000000012345ull),
                                1.0L / 3};
  PackedMatrix m(2, 3);
  for (uint32_t i = 0; i < 6; ++i) m.set(i / 3, i % 3, values[i]);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(m.row(1)) -
                reinterpret_cast<const unsigned char*>(m.row(0)),
            3 * 10);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(extended::same_bits(m.value(i / 3, i % 3), values[i]));
  }
  const PackedMatrix copy = m.copy();
  EXPECT_NE(copy.data(), m.data());
  EXPECT_EQ(std::memcmp(copy.data(), m.data(), 6 * extended::kBytes), 0);
}

}  // namespace
}  // namespace gt::runstate
