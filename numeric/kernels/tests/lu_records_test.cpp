// The determinant's factorisation on 12-byte records (compact_detgen.h) against today's on 80-bit
// slots (detgen_in_place), to the bit: the determinant's f, k, term and fault, and every entry of
// the factorised matrix read back from its record, at 1, 2, 3 and 7 threads with the sharing
// forced on small matrices and narrow panels (which the look-ahead takes on these orders), with
// the packed panel as pairs and without. The matrices hold whole numbers, decimals, decimals
// scaled by 1e-20 and 1e40, values at both edges of the records' window, zeros of both signs,
// rows whose values leave the window in the middle of the factorisation, singular matrices and
// faults. The records themselves: every kind of 80-bit value comes back bit for bit, is told
// finite or not, and a value in the window is held as a pair, never with the 80-bit form's mark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/kernels/compact_detgen.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/tests/test_setup.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/value_records.h"
#include "testsupport/bits.h"
#include "testsupport/random_matrices.h"

namespace gt::numeric::kernels {
namespace {

using records::Record;
using testsupport::bits;
using testsupport::from_bits;
using testsupport::same_bits;

using Matrix = std::vector<long double>;
using testsupport::random_decimals;
using testsupport::random_integers;

constexpr long double kLeast = 0x1p-86L;              // least magnitude in the window
constexpr long double kBelow = 0x1p-86L - 0x1p-150L;  // one ulp below it
constexpr long double kTop = 0x1p181L - 0x1p117L;     // largest magnitude in the window
constexpr long double kBeyond = 0x1p181L;             // least magnitude beyond it

Matrix whole_numbers(uint32_t n, unsigned seed) { return random_integers(n, seed, -1000, 1000); }

// Values at both edges of the window, of either sign, scattered over decimals of their own
// magnitude near each edge: rows of kLeast-sized values with kBelow among them, and rows of
// kTop-sized values with kBeyond among them; the multipliers and updates of those rows fall on
// both sides of each edge.
Matrix window_edges(uint32_t n) {
  Matrix a = random_decimals(n, 21);
  std::mt19937 gen(22);
  std::uniform_int_distribution<int> pick(0, 3);
  for (uint32_t i = 0; i < n; ++i) {
    if (i % 5 != 1 && i % 5 != 3) continue;
    const bool small = i % 5 == 1;
    for (uint32_t j = 0; j < n; ++j) {
      long double& v = a[i * n + j];
      const long double sign = (i + j) % 2 == 0 ? 1.0L : -1.0L;
      switch (pick(gen)) {
        case 0:
          v = sign * (small ? kLeast : kTop);
          break;
        case 1:
          v = sign * (small ? kBelow : kBeyond);
          break;
        default:
          v = v * (small ? 0x1p-80L : 0x1p170L);
          break;
      }
    }
  }
  return a;
}

// Every third row starts with 40 negative zeros and every seventh with 40 positive ones, and a
// scattering of zeros of both signs elsewhere: zero multipliers of either sign, which the masks
// leave out, and zeros kept in their records with their signs.
Matrix signed_zeros(uint32_t n) {
  Matrix a = random_decimals(n, 12);
  for (uint32_t i = 1; i < n; ++i) {
    const long double zero = i % 7 == 0 ? 0.0L : -0.0L;
    if (i % 3 == 0 || i % 7 == 0)
      for (uint32_t j = 0; j < 40 && j < n; ++j) a[i * n + j] = zero;
  }
  for (std::size_t k = 0; k < a.size(); k += 13) a[k] = k % 2 == 0 ? 0.0L : -0.0L;
  return a;
}

// Rows whose values start inside the window and leave it as they are updated: decimals near
// 1e-24 (the window ends near 1.3e-26), whose differences fall below its edge, and rows near
// 1e53 (it ends near 3.1e54), whose updates rise above it.
Matrix rows_leaving(uint32_t n) {
  Matrix a = random_decimals(n, 31);
  for (uint32_t i = 0; i < n; ++i) {
    const long double scale = i % 4 == 0 ? 1e-24L : i % 4 == 2 ? 1e52L : 1.0L;
    for (uint32_t j = 0; j < n; ++j) a[i * n + j] *= scale;
  }
  return a;
}

// Row 7 a copy of row 2 and a whole zero column: exactly singular.
Matrix singular(uint32_t n) {
  Matrix a = whole_numbers(n, 41);
  for (uint32_t j = 0; j < n; ++j) a[7 * n + j] = a[2 * n + j];
  for (uint32_t i = 0; i < n; ++i) a[i * n + 70] = 0;
  return a;
}

// Values near the top of the extended range, whose updates overflow.
Matrix overflowing(uint32_t n) {
  Matrix a = random_decimals(n, 51, 1e4930L);
  return a;
}

// An infinity and a NaN: invalid operations.
Matrix with_infinity(uint32_t n) {
  Matrix a = random_decimals(n, 61);
  a[90 * n + 5] = std::numeric_limits<long double>::infinity();
  return a;
}
Matrix with_nan(uint32_t n) {
  Matrix a = random_decimals(n, 62);
  a[80 * n + 3] = std::numeric_limits<long double>::quiet_NaN();
  return a;
}

struct Case {
  std::string name;
  Matrix a;
  uint32_t n;
};

std::vector<Case> cases() {
  const uint32_t n = 150;
  return {
      {"whole_numbers", whole_numbers(n, 1), n},
      {"decimals", random_decimals(n, 2), n},
      {"decimals_times_1e-20", random_decimals(n, 3, 1e-20L), n},
      {"decimals_times_1e40", random_decimals(n, 4, 1e40L), n},
      {"window_edges", window_edges(n), n},
      {"signed_zeros", signed_zeros(n), n},
      {"rows_leaving_the_window", rows_leaving(n), n},
      {"singular", singular(n), n},
      {"overflow", overflowing(n), n},
      {"infinity", with_infinity(n), n},
      {"nan", with_nan(n), n},
      {"order_1", {-0.0L}, 1},
      {"order_2_below_the_window", {kBelow, 1, -kBelow, kBelow}, 2},
      {"order_3_beyond_the_window", {kBeyond, 1, 2, -3, kBeyond, 5, 7, 11, -kBeyond}, 3},
  };
}

struct Tuned {
  uint32_t threads;
  uint32_t block;
  bool pairs;
};

// Today's factorisation on 80-bit slots, and the records', from the same matrix under the same
// tuning: the same determinant and the same factorised entries.
void expect_same(const Case& c, const Tuned& t) {
  NumericTuning tuning;
  tuning.threads = t.threads;
  tuning.parallel_threshold = 1;
  tuning.block_size = t.block;
  tuning.pair_storage = t.pairs;
  const KernelSetup setup = setup_with(tuning);
  const int32_t n = static_cast<int32_t>(c.n);
  Matrix slots = c.a;
  const Determinant want = detgen_in_place(n, n, slots.data(), setup);
  std::vector<Record> records(c.a.size());
  records::put_all(records.data(), c.a.data(), c.a.size());
  const Determinant got = detgen_in_place_records(n, n, records.data(), setup);
  const std::string where = c.name + " threads " + std::to_string(t.threads) + " block " +
                            std::to_string(t.block) + (t.pairs ? " pairs" : " extended");
  EXPECT_EQ(got.fault, want.fault) << where;
  if (want.fault != Fault::None) return;  // the matrix is meaningless after a fault
  EXPECT_EQ(got.term, want.term) << where;
  EXPECT_EQ(bits(got.f), bits(want.f)) << where;
  EXPECT_EQ(got.k, want.k) << where;
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!same_bits(records::get(&records[i]), slots[i]) && differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0U) << where << ": first at " << first << ", "
                           << bits(records::get(&records[first])) << " for " << bits(slots[first]);
}

TEST(LuRecords, FactorisationAndDeterminantAsOnSlotsToTheBit) {
  const std::vector<Tuned> tunings = {{1, 64, true}, {1, 8, true},  {2, 8, true},
                                      {3, 8, false}, {3, 5, true},  {7, 8, true},
                                      {7, 64, true}, {2, 1, false}, {7, 3, true}};
  for (const Case& c : cases())
    for (const Tuned& t : tunings) expect_same(c, t);
}

// The cases must test what they are there for: values outside the window in the records of the
// edge and leaving cases (before and after the factorisation), none in the plain decimals.
TEST(LuRecords, CasesReachTheFormsTheyAreThereFor) {
  auto extended_records = [](const Matrix& a, bool factorise) {
    const int32_t n = static_cast<int32_t>(std::lround(std::sqrt(a.size())));
    std::vector<Record> records(a.size());
    records::put_all(records.data(), a.data(), a.size());
    if (factorise) detgen_in_place_records(n, n, records.data());
    std::size_t count = 0;
    for (const Record& r : records) count += records::is_extended(&r);
    return count;
  };
  EXPECT_GT(extended_records(window_edges(150), false), 0U);
  const Matrix leaving = rows_leaving(150);
  EXPECT_GT(extended_records(leaving, true), extended_records(leaving, false));
  EXPECT_EQ(extended_records(random_decimals(150, 2), true), 0U);
  EXPECT_EQ(detgen(150, 150, overflowing(150).data()).fault, Fault::Overflow);
  EXPECT_EQ(detgen(150, 150, with_infinity(150).data()).fault, Fault::InvalidOperation);
  EXPECT_EQ(detgen(150, 150, with_nan(150).data()).fault, Fault::InvalidOperation);
  const Determinant zero = detgen(150, 150, singular(150).data());
  EXPECT_EQ(zero.fault, Fault::None);
  EXPECT_EQ(zero.term, kTermDone);
  EXPECT_EQ(zero.f, 0.0L);
}

TEST(LuRecords, EveryValueComesBackToTheBit) {
  const long double values[] = {0.0L,
                                -0.0L,
                                kLeast,
                                -kLeast,
                                kBelow,
                                -kBelow,
                                kTop,
                                -kTop,
                                kBeyond,
                                -kBeyond,
                                0x1p-70L + 0x1p-133L,  // a subnormal float d
                                1.0L / 3.0L,
                                -1e4932L,
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::infinity(),
                                -std::numeric_limits<long double>::infinity(),
                                std::numeric_limits<long double>::quiet_NaN(),
                                from_bits(0xFFFF, 0xC000000000000001ULL)};
  for (const long double x : values) {
    Record r;
    records::put(&r, x);
    EXPECT_EQ(bits(records::get(&r)), bits(x));
    EXPECT_EQ(records::is_extended(&r), !pair_storage::compact::fits(x)) << bits(x);
    EXPECT_EQ(records::all_finite(&r, 1), std::isfinite(x)) << bits(x);
  }
}

// Random values of the window's edge binades and those where d turns subnormal, of either sign:
// held as pairs, none with the mark of the 80-bit form.
TEST(LuRecords, NoPairCarriesTheMarkOfTheExtendedForm) {
  std::mt19937_64 gen(5);
  for (int e : {-86, -64, -63, 0, 127, 180}) {
    for (int trial = 0; trial < 2000; ++trial) {
      const uint64_t significand = gen() | (1ULL << 63);
      const long double x = std::ldexp(static_cast<long double>(significand), e - 63);
      for (const long double v : {x, -x}) {
        Record r;
        records::put(&r, v);
        ASSERT_FALSE(records::is_extended(&r)) << bits(v);
        ASSERT_EQ(bits(records::get(&r)), bits(v));
      }
    }
  }
}

}  // namespace
}  // namespace gt::numeric::kernels
