// The LU routines on small matrices: the worked example of the scaled pivot choice, the scaled
// determinant to the bit, rows wider than the order, the faults that end the factorisation
// (returned as values) and the integer power.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "numeric/kernels/kernels.h"
#include "testsupport/bits.h"

namespace gt::numeric::kernels {
namespace {

using testsupport::bits;

constexpr long double kNan = std::numeric_limits<long double>::quiet_NaN();

// The verdicts keep the values the design gives them: the gate and its callers compare them.
static_assert(kTermDone == 1 && kTermNoOrder == 3 && kTermSingular == 4);

TEST(Mdtgen, WorkedExampleChoosesByScaledQuotient) {
  std::vector<long double> a = {4, 96, 0, 1, 1, 2, 2, 1, 1};
  std::vector<int32_t> piv(3, -7);
  const int32_t term = mdtgen(3, 3, a.data(), piv.data());
  EXPECT_EQ(term, kTermDone);
  EXPECT_EQ(piv, (std::vector<int32_t>{3, 3, 3}));
  const long double m = 0.5L / 94.0L;
  const long double last = 1.5L - m * -2.0L;
  EXPECT_EQ(bits(a), bits({2, 1, 1, 2, 94, -2, 0.5L, m, last}));
}

TEST(Mdtgen, EqualQuotientsKeepTheLowerRowAndReportSingular) {
  std::vector<long double> a = {1, 2, 2, 4};
  std::vector<int32_t> piv(2, -7);
  const int32_t term = mdtgen(2, 2, a.data(), piv.data());
  EXPECT_EQ(term, kTermSingular);
  EXPECT_EQ(piv, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(bits(a), bits({1, 2, 2, 0}));
}

TEST(Mdtgen, ZeroOrderOrWidthWritesNothing) {
  for (auto [n, w] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{-1, 2}}) {
    std::vector<long double> a = {1, 2, 3, 4};
    std::vector<int32_t> piv = {-7, -7};
    const int32_t term = mdtgen(n, w, a.data(), piv.data());
    EXPECT_EQ(term, kTermNoOrder);
    EXPECT_EQ(bits(a), bits({1, 2, 3, 4}));
    EXPECT_EQ(piv, (std::vector<int32_t>{-7, -7}));
  }
}

struct DetCase {
  const char* name;
  int32_t n;
  std::vector<long double> a;
  long double f;
  int32_t k;
};
void PrintTo(const DetCase& c, std::ostream* os) { *os << c.name; }

class DetTable : public ::testing::TestWithParam<DetCase> {};

TEST_P(DetTable, ScaledDeterminantToTheBit) {
  const DetCase& tc = GetParam();
  const std::vector<long double> before = tc.a;
  const Determinant d = detgen(tc.n, tc.n, tc.a.data());
  EXPECT_EQ(d.term, kTermDone);
  EXPECT_EQ(d.fault, Fault::None);
  EXPECT_EQ(bits(d.f), bits(tc.f));
  EXPECT_EQ(d.k, tc.k);
  EXPECT_EQ(bits(tc.a), bits(before));  // the caller's matrix stays as it was
}

const long double kTiny = 1e-3000L;
const long double kHuge = 1e+3000L;

INSTANTIATE_TEST_SUITE_P(
    Detgen, DetTable,
    ::testing::Values(DetCase{"worked_example", 3, {4, 96, 0, 1, 1, 2, 2, 1, 1}, 284, 0},
                      DetCase{"dependent_rows", 2, {1, 2, 2, 4}, 0, 0},
                      DetCase{"all_zero_row", 3, {1, 2, 3, 0, 0, 0, 4, 5, 7}, 0, 0},
                      DetCase{"exactly_zero_last_pivot", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},
                      DetCase{"residue_three_times_first_plus_second",
                              3,
                              {5, 0, -9, 2, -2, -2, 17, -2, -29},
                              -5 * std::ldexp(1.0L, -61),
                              0},
                      DetCase{"residue_passes_to_the_solver",
                              3,
                              {-9, 24, -12, -5, 0, 4, -2, -8, 8},
                              -15 * std::ldexp(1.0L, -58),
                              0},
                      DetCase{"one_by_one", 1, {-7.25L}, -7.25L, 0},
                      DetCase{"one_by_one_zero", 1, {0}, 0, 0},
                      DetCase{"scaled_up_once", 1, {kTiny}, std::ldexp(kTiny, 8220), -2740},
                      DetCase{"scaled_down_once", 1, {kHuge}, std::ldexp(kHuge, -8220), 2740},
                      // Each diagonal entry in range, their product beyond it.
                      DetCase{"product_beyond_the_range",
                              2,
                              {kHuge, 0, 0, kHuge},
                              std::ldexp(kHuge, -8220) * std::ldexp(kHuge, -8220),
                              5480}),
    [](const ::testing::TestParamInfo<DetCase>& info) { return std::string(info.param.name); });

TEST(Detgen, ScaledResultComposesToTheValue) {
  Determinant d = detgen(1, 1, &kTiny);
  EXPECT_EQ(bits(d.f * intpower(8, d.k)), bits(kTiny));
  d = detgen(1, 1, &kHuge);
  EXPECT_EQ(bits(d.f * intpower(8, d.k)), bits(kHuge));
}

// Nothing is computed: the result keeps its zeros, and the matrix its values (NaNs that any
// arithmetic would have turned into a fault).
TEST(Detgen, ZeroOrderOrWidthComputesNothing) {
  const long double a[4] = {kNan, 2, 3, kNan};
  for (auto [n, w] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 2}}) {
    const Determinant d = detgen(n, w, a);
    EXPECT_EQ(d.term, kTermNoOrder);
    EXPECT_EQ(d.fault, Fault::None);
    EXPECT_EQ(bits(d.f), bits(0));
    EXPECT_EQ(d.k, 0);
  }
}

// Rows of width 5 holding a 3x3 matrix: NaNs beyond column 3 would spoil any result they
// reached, and they must keep their bits.
TEST(LuWideRows, ElementsBeyondTheOrderAreNeitherReadNorWritten) {
  const std::vector<long double> compact = {4, 96, 0, 1, 1, 2, 2, 1, 1};
  std::vector<long double> wide(15);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) wide[r * 5 + c] = compact[r * 3 + c];
    wide[r * 5 + 3] = kNan;
    wide[r * 5 + 4] = -kNan;
  }
  const std::vector<long double> before = wide;

  const Determinant d = detgen(3, 5, wide.data());
  EXPECT_EQ(d.term, kTermDone);
  EXPECT_EQ(bits(d.f), bits(284));
  EXPECT_EQ(d.k, 0);

  std::vector<int32_t> piv(3);
  const int32_t term = mdtgen(3, 5, wide.data(), piv.data());
  std::vector<long double> lu = compact;
  std::vector<int32_t> piv_compact(3);
  const int32_t term_compact = mdtgen(3, 3, lu.data(), piv_compact.data());
  EXPECT_EQ(term, term_compact);
  EXPECT_EQ(piv, piv_compact);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(bits(wide[r * 5 + c]), bits(lu[r * 3 + c]));
    EXPECT_EQ(bits(wide[r * 5 + 3]), bits(before[r * 5 + 3]));
    EXPECT_EQ(bits(wide[r * 5 + 4]), bits(before[r * 5 + 4]));
  }
}

// An overflow in the factorisation leaves an infinite pivot, which the scaling would divide
// forever; the fault must end the computation first.
TEST(Detgen, OverflowInFactorisationReturnsTheFaultInsteadOfLooping) {
  const long double a[4] = {1, 1e4932L, 1, -1e4932L};
  EXPECT_EQ(detgen(2, 2, a).fault, Fault::Overflow);
}

TEST(Detgen, InfiniteEntryReturnsTheFaultInsteadOfLooping) {
  const long double inf = std::numeric_limits<long double>::infinity();
  for (std::vector<long double> a :
       {std::vector<long double>{inf}, {1, inf, 1, 1}, {inf, 0, 0, 1}}) {
    const int32_t n = a.size() == 1 ? 1 : 2;
    EXPECT_EQ(detgen(n, n, a.data()).fault, Fault::InvalidOperation) << bits(a[0]);
  }
}

struct PowerCase {
  long double base;
  int32_t exponent;
  long double result;
};

TEST(Intpower, Table) {
  const PowerCase cases[] = {
      {8, 0, 1},
      {0, 0, 1},
      {-3, 0, 1},
      {8, -2, 0.015625L},
      {2, 10, 1024},
      {-2, 3, -8},
      {8, 2740, std::ldexp(1.0L, 8220)},
      {8, -2740, std::ldexp(1.0L, -8220)},
      {8, 5480, std::numeric_limits<long double>::infinity()},
      {8, -5480, std::ldexp(1.0L, -16440)},  // a denormal
      {2, -16446, 0},                        // half the smallest denormal: ties to even
      // Every product rounded: the squarings that lead to 3^82 round on their way, so the
      // result differs from the correctly rounded power 1330279464729113309879031095699848560640.
      {3, 82, 1330279464729113309805244119405010354176.0L},
  };
  for (const PowerCase& pc : cases) {
    EXPECT_EQ(bits(intpower(pc.base, pc.exponent)), bits(pc.result))
        << static_cast<double>(pc.base) << "^" << pc.exponent;
  }
}

}  // namespace
}  // namespace gt::numeric::kernels
