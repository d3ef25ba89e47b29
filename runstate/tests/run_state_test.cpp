// The run's record: it takes over the loaded data read-only and makes the solving's arrays from
// it; and the gate's staging copy, which shares the loaded matrix's storage, is checked against
// AB in every way in which the two can differ.
#include "runstate/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace gt::runstate {
namespace {

// A 2 x 2 system as the load leaves it, `edit` applied to its loaded matrix first.
RunState set_aside(const std::function<void(Matrix&)>& edit = {}) {
  LoadedData data;
  data.N = 2;
  data.loaded_matrix = Matrix(2, 3);
  const long double values[] = {2, 1, 11, 1, 3, 12};
  for (int i = 0; i < 6; ++i) data.loaded_matrix.data()[i] = values[i];
  if (edit) edit(data.loaded_matrix);
  return RunState(std::move(data));
}

TEST(RunRecord, AbIsACopyOfTheLoadedMatrixAndTheVectorsAreZeros) {
  LoadedData data;
  data.SETOUTPUT = "txt";
  data.SETNUMTOT = 12;
  data.SETNUMVIRG = 6;
  data.N = 2;
  data.loaded_matrix = Matrix(2, 3);
  data.loaded_matrix.at(0, 1) = -0.0L;
  data.loaded_matrix.at(1, 2) = 7;
  const long double* loaded = data.loaded_matrix.data();
  const RunState run(std::move(data));
  // The loaded matrix is taken over, not copied; AB has storage of its own with the same bits.
  EXPECT_EQ(run.loaded_matrix().data(), loaded);
  ASSERT_NE(run.AB.data(), loaded);
  EXPECT_EQ(run.AB.rows(), 2u);
  EXPECT_EQ(run.AB.cols(), 3u);
  EXPECT_EQ(std::memcmp(run.AB.data(), loaded, 6 * sizeof(long double)), 0);
  EXPECT_TRUE(std::signbit(run.AB.at(0, 1)));
  EXPECT_EQ(run.X, (std::vector<long double>{0, 0}));
  EXPECT_EQ(run.C, (std::vector<long double>{0, 0}));
  EXPECT_EQ(run.N(), 2u);
  EXPECT_EQ(run.data().SETOUTPUT, "txt");
  EXPECT_EQ(run.data().SETNUMTOT, 12u);
  EXPECT_EQ(run.data().SETNUMVIRG, 6u);
}

TEST(RunRecord, SolvingArraysBytesCountAbXAndC) {
  EXPECT_EQ(solving_arrays_bytes(2), (6 + 2 + 2) * sizeof(long double));
  EXPECT_EQ(loaded_data_bytes(2), 6 * sizeof(long double));
  EXPECT_EQ(solving_arrays_bytes(4294967295u), UINT64_MAX);
}

TEST(StagingCopy, HoldsTheCoefficientsOfAB) {
  const RunState run = set_aside();
  EXPECT_NO_THROW(run.check_staging_copy(2));
  EXPECT_EQ(run.A(1, 0), 1.0L);
  EXPECT_EQ(run.A(1, 1), 3.0L);
}

TEST(StagingCopy, RightHandSidesAreNotPartOfIt) {
  RunState run = set_aside();
  run.AB.at(0, 2) = -5;
  EXPECT_NO_THROW(run.check_staging_copy(2));
}

// Regression guard: a gate moved after the solver would stage the solver's work instead of the
// loaded coefficients; every difference, down to the sign of a zero, is caught.
TEST(StagingCopy, AnyCoefficientThatDiffersFromABIsCaught) {
  struct Case {
    const char* name;
    uint32_t r, c;
    long double ab, loaded;
  };
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const Case cases[] = {
      {"first", 0, 0, 2, 4},
      {"last, one unit in the last place", 1, 1, 3, std::nextafter(3.0L, 4.0L)},
      {"sign of zero", 0, 1, 0.0L, -0.0L},
      {"NaN against a number", 1, 0, nan, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunState run = set_aside([&](Matrix& loaded) { loaded.at(c.r, c.c) = c.loaded; });
    run.AB.at(c.r, c.c) = c.ab;
    EXPECT_THROW(run.check_staging_copy(2), std::logic_error);
  }
}

TEST(StagingCopy, ANaNSetAsideWithABPasses) {
  const RunState run = set_aside(
      [](Matrix& loaded) { loaded.at(0, 1) = std::numeric_limits<long double>::quiet_NaN(); });
  EXPECT_NO_THROW(run.check_staging_copy(2));
}

TEST(StagingCopy, ALoadedMatrixSmallerThanTheSystemIsCaught) {
  RunState run = set_aside([](Matrix& loaded) { loaded = Matrix(1, 2); });
  run.AB = Matrix(2, 3);  // AB of the system's size: only the loaded matrix falls short
  EXPECT_THROW(run.check_staging_copy(2), std::logic_error);
}

}  // namespace
}  // namespace gt::runstate
