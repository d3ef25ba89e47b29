// The matrix that owns its storage: created as zeros of the shape asked, copied only on request
// and bit for bit, moved without copying, and its shape always matching its values.
#include "runstate/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace gt::runstate {
namespace {

std::vector<long double> values_of(const Matrix& m) {
  return std::vector<long double>(m.values().begin(), m.values().end());
}

TEST(Matrix, CreatedAsZerosOfItsShapeRowMajor) {
  Matrix m(2, 3);
  EXPECT_EQ(m.rows(), 2u);
  EXPECT_EQ(m.cols(), 3u);
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(values_of(m), std::vector<long double>(6, 0.0L));
  m.at(1, 0) = 4;
  m.row(0)[2] = 7;
  EXPECT_EQ(values_of(m), (std::vector<long double>{0, 0, 7, 4, 0, 0}));
  EXPECT_EQ(m.row(1), m.data() + 3);
  const Matrix& view = m;
  EXPECT_EQ(view.at(1, 0), 4.0L);
}

TEST(Matrix, EmptyShapesHoldNoStorage) {
  const Matrix none;
  EXPECT_EQ(none.rows(), 0u);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.data(), nullptr);
  const Matrix zero_rows(0, 5);
  EXPECT_EQ(zero_rows.size(), 0u);
  EXPECT_EQ(zero_rows.data(), nullptr);
}

// A copy owns its values, every bit of them (a NaN's payload and the sign of a zero too).
TEST(Matrix, CopyIsBitForBitAndIndependent) {
  Matrix m(1, 3);
  m.at(0, 0) = -0.0L;
  m.at(0, 1) = std::numeric_limits<long double>::quiet_NaN();
  m.at(0, 2) = std::nextafter(1.0L, 2.0L);
  Matrix c = m.copy();
  EXPECT_EQ(c.rows(), 1u);
  EXPECT_EQ(c.cols(), 3u);
  ASSERT_NE(c.data(), m.data());
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&c.at(0, i), &m.at(0, i), 10), 0) << i;
  c.at(0, 2) = 5;
  EXPECT_EQ(m.at(0, 2), std::nextafter(1.0L, 2.0L));
}

// Moves hand the storage over: the moved-from matrix is 0 x 0 (or holds what it was given in
// exchange), never a shape without the values to match.
TEST(Matrix, MovesHandOverTheStorageAndKeepShapesWithValues) {
  Matrix a(2, 2);
  a.at(1, 1) = 9;
  const long double* storage = a.data();
  Matrix b = std::move(a);
  EXPECT_EQ(b.data(), storage);
  EXPECT_EQ(b.at(1, 1), 9.0L);
  EXPECT_EQ(a.rows(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  EXPECT_EQ(a.cols(), 0u);
  EXPECT_EQ(a.size(), 0u);

  Matrix c(1, 3);
  c = std::move(b);
  EXPECT_EQ(c.data(), storage);
  EXPECT_EQ(c.rows(), 2u);
  EXPECT_EQ(c.cols(), 2u);
  EXPECT_EQ(b.size(), static_cast<std::size_t>(b.rows()) * b.cols());  // NOLINT

  // Replacing a matrix with a new one of another shape drops the old values.
  c = Matrix(3, 1);
  EXPECT_EQ(c.rows(), 3u);
  EXPECT_EQ(values_of(c), std::vector<long double>(3, 0.0L));
}

TEST(Matrix, BytesCountEveryValueAndSaturate) {
  EXPECT_EQ(Matrix::bytes(2, 3), 6 * sizeof(long double));
  EXPECT_EQ(Matrix::bytes(0, 3), 0u);
  EXPECT_EQ(Matrix::bytes(2147483647, 2147483648), UINT64_MAX);
  // 2^30 x 2^30 values of 16 bytes are 2^64 bytes, one more than 64 bits hold; a row fewer fits.
  EXPECT_EQ(Matrix::bytes(uint64_t{1} << 30, uint64_t{1} << 30), UINT64_MAX);
  EXPECT_EQ(Matrix::bytes((uint64_t{1} << 30) - 1, uint64_t{1} << 30),
            (uint64_t{1} << 63) - (uint64_t{1} << 34) + (uint64_t{1} << 63));
}

}  // namespace
}  // namespace gt::runstate
