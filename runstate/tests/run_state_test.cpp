// The gate's staging copy shares the loaded matrix's storage; its check must catch every way in
// which the loaded matrix can stop holding AB.
#include "runstate/run_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace gt::runstate {
namespace {

// A 2 x 2 system set aside as the driver does it: the loaded matrix a copy of AB.
RunState set_aside() {
  RunState run;
  run.N = 2;
  run.AB.assign(2, 3);
  const long double values[] = {2, 1, 11, 1, 3, 12};
  for (int i = 0; i < 6; ++i) run.AB.data[i] = values[i];
  run.loaded_matrix = run.AB;
  return run;
}

TEST(StagingCopy, HoldsTheCoefficientsOfAB) {
  const RunState run = set_aside();
  EXPECT_NO_THROW(run.check_staging_copy(2));
  EXPECT_EQ(run.A(1, 0), 1.0L);
  EXPECT_EQ(run.A(1, 1), 3.0L);
}

TEST(StagingCopy, RightHandSidesAreNotPartOfIt) {
  RunState run = set_aside();
  run.loaded_matrix.at(0, 2) = -5;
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
    RunState run = set_aside();
    run.AB.at(c.r, c.c) = c.ab;
    run.loaded_matrix.at(c.r, c.c) = c.loaded;
    EXPECT_THROW(run.check_staging_copy(2), std::logic_error);
  }
}

TEST(StagingCopy, ANaNSetAsideWithABPasses) {
  RunState run = set_aside();
  run.AB.at(0, 1) = std::numeric_limits<long double>::quiet_NaN();
  run.loaded_matrix = run.AB;
  EXPECT_NO_THROW(run.check_staging_copy(2));
}

TEST(StagingCopy, ALoadedMatrixSmallerThanTheSystemIsCaught) {
  RunState run = set_aside();
  run.loaded_matrix.assign(1, 2);
  EXPECT_THROW(run.check_staging_copy(2), std::logic_error);
}

}  // namespace
}  // namespace gt::runstate
