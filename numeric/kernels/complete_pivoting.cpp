// The elimination with complete pivoting over a bare row-major array (solve_complete_pivoting in
// kernels.h). Each step reduces the rows below the pivot and searches the next pivot as the new
// values are formed; long steps are cut into stretches of whole rows shared with the work pool,
// whose searches are folded in row order. While every value fits, the rows are held as exact
// pairs of doubles (pair_storage.h). Invariant: every entry receives the same roundings in the
// same order as the plain loops, and the pivot chosen is the first of greatest magnitude met
// row by row, so every result is that of the literal elimination, bit for bit.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "numeric/kernels/fp_faults.h"
#include "numeric/kernels/kernels.h"
#include "numeric/kernels/pair_storage.h"
#include "numeric/kernels/tuning.h"
#include "numeric/kernels/work_pool.h"
#include "text/run_error.h"

namespace gt::numeric::kernels {

namespace {

// Most chunks a shared step is cut into.
constexpr uint32_t kMaxChunks = 64;

// The entry of strictly greatest magnitude met first row by row in part of the search; W = 0
// means none.
struct Best {
  long double W = 0.0L;
  uint32_t U = 0;
  uint32_t V = 0;
};

// Folds the result of a later stretch of rows into `into`, as the row-by-row search would.
inline void take_later(Best& into, const Best& later) {
  if (later.W > into.W) into = later;
}

// The pivot search of the first step over rows and columns 0..n-1.
Best search_block(uint32_t n, const long double* ab, std::size_t stride) {
  Best best;
  for (uint32_t r = 0; r < n; ++r) {
    const long double* row = ab + r * stride;
    for (uint32_t c = 0; c < n; ++c) {
      const long double m = __builtin_fabsl(row[c]);
      if (m > best.W) {
        best.W = m;
        best.U = r;
        best.V = c;
      }
    }
  }
  return best;
}

// Reduces rows r0..r1-1 with pivot row k and searches the new values of columns k+1..n-1 as
// they are formed. Two rows go together so that each pivot-row entry is loaded once for both;
// each row keeps its own first-met greatest magnitude and the two are folded in row order.
Best reduce_rows(uint32_t n, long double* ab, std::size_t stride, uint32_t k, uint32_t r0,
                 uint32_t r1) {
  const long double* rowk = ab + k * stride;
  const long double pivot = rowk[k];
  const uint32_t next = k + 1;
  Best best;
  uint32_t r = r0;
  for (; r + 1 < r1; r += 2) {
    long double* row0 = ab + r * stride;
    long double* row1 = row0 + stride;
    const long double mult0 = row0[k] / pivot;
    const long double mult1 = row1[k] / pivot;
    long double max0 = 0.0L, max1 = 0.0L;
    uint32_t maxcol0 = 0, maxcol1 = 0;
    for (uint32_t col = next; col < n; ++col) {
      const long double u = rowk[col];
      const long double prod0 = mult0 * u;
      const long double v0 = row0[col] - prod0;
      const long double prod1 = mult1 * u;
      const long double v1 = row1[col] - prod1;
      row0[col] = v0;
      row1[col] = v1;
      const long double m0 = __builtin_fabsl(v0);
      if (m0 > max0) {
        max0 = m0;
        maxcol0 = col;
      }
      const long double m1 = __builtin_fabsl(v1);
      if (m1 > max1) {
        max1 = m1;
        maxcol1 = col;
      }
    }
    const long double u = rowk[n];
    const long double prod0 = mult0 * u;
    row0[n] = row0[n] - prod0;
    const long double prod1 = mult1 * u;
    row1[n] = row1[n] - prod1;
    take_later(best, Best{max0, r, maxcol0});
    take_later(best, Best{max1, r + 1, maxcol1});
  }
  if (r < r1) {
    long double* row = ab + r * stride;
    const long double P = row[k] / pivot;
    long double W = 0.0L;
    uint32_t V = 0;
    for (uint32_t col = next; col < n; ++col) {
      const long double product = P * rowk[col];
      const long double value = row[col] - product;
      row[col] = value;
      const long double m = __builtin_fabsl(value);
      if (m > W) {
        W = m;
        V = col;
      }
    }
    const long double product = P * rowk[n];
    row[n] = row[n] - product;
    take_later(best, Best{W, r, V});
  }
  return best;
}

// ---- The same reduction over rows held as pairs (pair_storage.h). -------------------------------
//
// Every row of the working matrix, the pivot row included, holds pairs when a step starts. Each
// new value is tested in its register before it is stored: one outside the pair range turns its
// row, and every later row of the stretch, into 80-bit values (whole rows, exactly), and the
// step goes on with them in that form. The caller then turns the other rows too, so that the
// rest of the solving uses the 80-bit storage.

// The result of a stretch of rows reduced in the pair storage: rows from `extended_from` on
// hold 80-bit values (r1 when none does).
struct Stretch {
  Best best;
  uint32_t extended_from = 0;
};

// Row `row`, already in 80-bit form, from column `from` on, with the pivot row still in pairs;
// W and V carry the search over the columns before `from`.
void finish_row_extended(uint32_t n, long double* row, const long double* rowk, long double P,
                         uint32_t from, long double& W, uint32_t& V) {
  for (uint32_t col = from; col < n; ++col) {
    const long double product = P * pair_storage::load(rowk + col);
    const long double value = row[col] - product;
    row[col] = value;
    const long double m = __builtin_fabsl(value);
    if (m > W) {
      W = m;
      V = col;
    }
  }
  const long double product = P * pair_storage::load(rowk + n);
  row[n] = row[n] - product;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The values of the bounds where the x87 loop below loads them from.
const long double kLeastValue = pair_storage::kLeast;
const long double kBeyondValue = pair_storage::kBeyond;

// The two-row loop of reduce_rows_pairs over columns col..end-1, on the x87 stack throughout:
// the bound kLeast, both multipliers and both running greatest magnitudes stay in registers,
// and each pair goes in and out through 64-bit loads and stores. Returns the first column it
// did not store: end, or the column where a value of either row left the pair range (W and V
// may then already count that column's value, as the plain search would). The operations and
// their order are those of the C++ loop in reduce_rows_pairs.
uint32_t pair_rows_x87(const long double* rowk, long double* row0, long double* row1, uint32_t col,
                       uint32_t end, long double mult0, long double mult1, long double& max0,
                       long double& max1, uint32_t& maxcol0, uint32_t& maxcol1) {
  if (col >= end) return col;
  // The rows are addressed from their column `end` by a negative byte offset i that counts up
  // to zero; column = end + i / 16.
  const long double* k = rowk + end;
  long double* a = row0 + end;
  long double* b = row1 + end;
  int64_t i = (static_cast<int64_t>(col) - static_cast<int64_t>(end)) * 16;
  uint64_t v0 = maxcol0, v1 = maxcol1;
  long double w0 = max0, w1 = max1;
  const uint64_t last = end;
  // Stack at the loop head: L (kLeast), mult0, mult1, max0, max1. In the AT&T forms, "fsubrp %st,
  // %st(1)" leaves st(1) - st(0) and "fsubp %st, %st(1)" st(0) - st(1), popped.
  asm volatile(
      "fldt %[w1]\n\t"
      "fldt %[w0]\n\t"
      "fldt %[mult1]\n\t"
      "fldt %[mult0]\n\t"
      "fldt %[least]\n"
      "1:\n\t"
      "fldl 8(%[k],%[i])\n\t"  // u = pivot-row pair
      "faddl (%[k],%[i])\n\t"
      "fldl 8(%[a],%[i])\n\t"  // row 0 pair
      "faddl (%[a],%[i])\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"    // mult0 * u
      "fsubrp %%st, %%st(1)\n\t"  // v0, u, L, mult0, mult1, max0, max1
      "fxch %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"  // mult1 * u
      "fldl 8(%[b],%[i])\n\t"   // row 1 pair
      "faddl (%[b],%[i])\n\t"
      "fsubp %%st, %%st(1)\n\t"  // v1, v0, L, mult0, mult1, max0, max1
      "fld %%st(1)\n\t"
      "fabs\n\t"                 // m0
      "fcomi %%st(6), %%st\n\t"  // m0 > max0: a new greatest
      "ja 10f\n"
      "2:\n\t"
      "fcomi %%st(3), %%st\n\t"  // m0 < kLeast, or a NaN
      "jb 12f\n\t"
      "fstp %%st(0)\n"
      "3:\n\t"
      "fld %%st(0)\n\t"
      "fabs\n\t"                 // m1
      "fcomi %%st(7), %%st\n\t"  // m1 > max1
      "ja 11f\n"
      "4:\n\t"
      "fcomi %%st(3), %%st\n\t"
      "jb 13f\n\t"
      "fstp %%st(0)\n"
      "5:\n\t"
      "fstl (%[b],%[i])\n\t"    // hi of v1
      "fsubrl (%[b],%[i])\n\t"  // hi - v1
      "fchs\n\t"
      "fstpl 8(%[b],%[i])\n\t"  // lo = -(hi - v1)
      "fstl (%[a],%[i])\n\t"
      "fsubrl (%[a],%[i])\n\t"
      "fchs\n\t"
      "fstpl 8(%[a],%[i])\n\t"
      "add $16, %[i]\n\t"
      "jnz 1b\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstpt %[w0]\n\t"
      "fstpt %[w1]\n\t"
      "jmp 20f\n"
      // A new greatest magnitude of row 0 (m0, v1, v0, L, mult0, mult1, max0, max1): it becomes
      // max0, and must lie below kBeyond.
      "10:\n\t"
      "fxch %%st(6)\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %[v0]\n\t"
      "sar $4, %[v0]\n\t"
      "add %[last], %[v0]\n\t"
      "fldt %[beyond]\n\t"
      "fcomip %%st(6), %%st\n\t"
      "jbe 15f\n\t"
      "fld %%st(5)\n\t"
      "jmp 2b\n"
      "11:\n\t"
      "fxch %%st(7)\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %[v1]\n\t"
      "sar $4, %[v1]\n\t"
      "add %[last], %[v1]\n\t"
      "fldt %[beyond]\n\t"
      "fcomip %%st(7), %%st\n\t"
      "jbe 15f\n\t"
      "fld %%st(6)\n\t"
      "jmp 4b\n"
      // Below kLeast (m, v1, v0, ...): only a zero fits.
      "12:\n\t"
      "fstp %%st(0)\n\t"
      "fldz\n\t"
      "fucomip %%st(2), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 3b\n"
      "13:\n\t"
      "fstp %%st(0)\n\t"
      "fldz\n\t"
      "fucomip %%st(1), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 5b\n"
      // Out of the range (v1, v0, L, mult0, mult1, max0, max1): nothing of this column stored.
      "15:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstpt %[w0]\n\t"
      "fstpt %[w1]\n"
      "20:\n\t"
      : [i] "+r"(i), [v0] "+r"(v0), [v1] "+r"(v1), [w0] "+m"(w0), [w1] "+m"(w1)
      : [k] "r"(k), [a] "r"(a), [b] "r"(b), [last] "r"(last), [mult0] "m"(mult0),
        [mult1] "m"(mult1), [least] "m"(kLeastValue), [beyond] "m"(kBeyondValue)
      : "cc", "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
  max0 = w0;
  max1 = w1;
  maxcol0 = static_cast<uint32_t>(v0);
  maxcol1 = static_cast<uint32_t>(v1);
  return static_cast<uint32_t>(static_cast<int64_t>(end) + i / 16);
}
// The same loop for a step whose pivot is not zero and below kBeyond / 2 in magnitude. Every
// multiplier is then at most 1 and every entry of the block at most the pivot, so no new value
// reaches 2 |pivot| and none can overflow a double: each value is rounded to double (in a
// scratch slot) before any test, and the tests are made on the integer bits of that double.
// |hi| above kLeast means the value fits; |hi| below the running greatest hi of the row means
// the value is below the greatest magnitude. Only the other cases, few, compare extended values
// on the x87 stack, exactly as the loop above does.
uint32_t pair_rows_bounded_x87(const long double* rowk, long double* row0, long double* row1,
                               uint32_t col, uint32_t end, long double mult0, long double mult1,
                               long double& max0, long double& max1, uint32_t& maxcol0,
                               uint32_t& maxcol1) {
  if (col >= end) return col;
  const long double* k = rowk + end;
  long double* a = row0 + end;
  long double* b = row1 + end;
  int64_t i = (static_cast<int64_t>(col) - static_cast<int64_t>(end)) * 16;
  uint64_t v0 = maxcol0, v1 = maxcol1;
  long double w0 = max0, w1 = max1;
  // The magnitudes' double bits shifted left by one (the sign dropped), as unsigned integers:
  // of the running greatest magnitudes, and of kLeast.
  auto shifted_bits = [](long double x) {
    const double d = static_cast<double>(x);
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits << 1;
  };
  uint64_t w0h = shifted_bits(max0), w1h = shifted_bits(max1);
  static const uint64_t least_bits = shifted_bits(pair_storage::kLeast);
  const uint64_t last = end;
  uint64_t h0 = 0, h1 = 0;  // scratch slots of the two his
  asm volatile(
      "fldt %[w1]\n\t"
      "fldt %[w0]\n\t"
      "fldt %[mult1]\n\t"
      "fldt %[mult0]\n\t"
      "fldt %[least]\n"
      "1:\n\t"
      "fldl 8(%[k],%[i])\n\t"
      "faddl (%[k],%[i])\n\t"
      "fldl 8(%[a],%[i])\n\t"
      "faddl (%[a],%[i])\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"
      "fsubrp %%st, %%st(1)\n\t"  // v0, u, L, mult0, mult1, max0, max1
      "fxch %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"
      "fldl 8(%[b],%[i])\n\t"
      "faddl (%[b],%[i])\n\t"
      "fsubp %%st, %%st(1)\n\t"  // v1, v0, L, mult0, mult1, max0, max1
      "fstl %[h1]\n\t"
      "fxch %%st(1)\n\t"
      "fstl %[h0]\n\t"
      "fxch %%st(1)\n\t"
      "mov %[h0], %%rax\n\t"
      "lea (%%rax,%%rax), %%rdx\n\t"
      "cmp %[w0h], %%rdx\n\t"  // |hi0| not below the greatest: compare exactly
      "jae 30f\n"
      "31:\n\t"
      "cmp %[lb], %%rdx\n\t"  // |hi0| <= kLeast: test exactly
      "jbe 32f\n"
      "33:\n\t"
      "mov %[h1], %%rcx\n\t"
      "lea (%%rcx,%%rcx), %%r8\n\t"
      "cmp %[w1h], %%r8\n\t"
      "jae 34f\n"
      "35:\n\t"
      "cmp %[lb], %%r8\n\t"
      "jbe 36f\n"
      "37:\n\t"
      "mov %%rcx, (%[b],%[i])\n\t"  // hi of v1
      "fsubrl %[h1]\n\t"            // hi - v1
      "fchs\n\t"
      "fstpl 8(%[b],%[i])\n\t"  // lo = -(hi - v1)
      "mov %%rax, (%[a],%[i])\n\t"
      "fsubrl %[h0]\n\t"
      "fchs\n\t"
      "fstpl 8(%[a],%[i])\n\t"
      "add $16, %[i]\n\t"
      "jnz 1b\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstpt %[w0]\n\t"
      "fstpt %[w1]\n\t"
      "jmp 20f\n"
      // Row 0 against its greatest magnitude (v1, v0, L, mult0, mult1, max0, max1).
      "30:\n\t"
      "fld %%st(1)\n\t"
      "fabs\n\t"
      "fcomi %%st(6), %%st\n\t"
      "jbe 38f\n\t"
      "fxch %%st(6)\n\t"
      "fstp %%st(0)\n\t"
      "mov %%rdx, %[w0h]\n\t"
      "mov %[i], %%rcx\n\t"
      "sar $4, %%rcx\n\t"
      "add %[last], %%rcx\n\t"
      "mov %%rcx, %[v0]\n\t"
      "jmp 31b\n"
      "38:\n\t"
      "fstp %%st(0)\n\t"
      "jmp 31b\n"
      // Row 0 near zero: kLeast or more, or exactly zero, fits.
      "32:\n\t"
      "fld %%st(1)\n\t"
      "fabs\n\t"
      "fcomi %%st(3), %%st\n\t"
      "jae 39f\n\t"
      "fstp %%st(0)\n\t"
      "fldz\n\t"
      "fucomip %%st(2), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 33b\n"
      "39:\n\t"
      "fstp %%st(0)\n\t"
      "jmp 33b\n"
      // Row 1 against its greatest magnitude.
      "34:\n\t"
      "fld %%st(0)\n\t"
      "fabs\n\t"
      "fcomi %%st(7), %%st\n\t"
      "jbe 40f\n\t"
      "fxch %%st(7)\n\t"
      "fstp %%st(0)\n\t"
      "mov %%r8, %[w1h]\n\t"
      "mov %[i], %%rdx\n\t"
      "sar $4, %%rdx\n\t"
      "add %[last], %%rdx\n\t"
      "mov %%rdx, %[v1]\n\t"
      "jmp 35b\n"
      "40:\n\t"
      "fstp %%st(0)\n\t"
      "jmp 35b\n"
      // Row 1 near zero.
      "36:\n\t"
      "fld %%st(0)\n\t"
      "fabs\n\t"
      "fcomi %%st(3), %%st\n\t"
      "jae 41f\n\t"
      "fstp %%st(0)\n\t"
      "fldz\n\t"
      "fucomip %%st(1), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 37b\n"
      "41:\n\t"
      "fstp %%st(0)\n\t"
      "jmp 37b\n"
      // Out of the range (v1, v0, L, mult0, mult1, max0, max1): nothing of this column stored.
      "15:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstpt %[w0]\n\t"
      "fstpt %[w1]\n"
      "20:\n\t"
      : [i] "+r"(i), [w0h] "+r"(w0h), [w1h] "+r"(w1h), [v0] "+m"(v0), [v1] "+m"(v1), [w0] "+m"(w0),
        [w1] "+m"(w1), [h0] "=m"(h0), [h1] "=m"(h1)
      : [k] "r"(k), [a] "r"(a), [b] "r"(b), [last] "m"(last), [mult0] "m"(mult0),
        [mult1] "m"(mult1), [least] "m"(kLeastValue), [lb] "m"(least_bits)
      : "cc", "memory", "rax", "rcx", "rdx", "r8", "st", "st(1)", "st(2)", "st(3)", "st(4)",
        "st(5)", "st(6)", "st(7)");
  max0 = w0;
  max1 = w1;
  maxcol0 = static_cast<uint32_t>(v0);
  maxcol1 = static_cast<uint32_t>(v1);
  return static_cast<uint32_t>(static_cast<int64_t>(end) + i / 16);
}
#endif

// Exchanges two whole 16-byte slots, whichever form they hold.
inline void swap_slots(long double* a, long double* b) {
  unsigned char t[sizeof(long double)];
  std::memcpy(t, a, sizeof t);
  std::memcpy(a, b, sizeof t);
  std::memcpy(b, t, sizeof t);
}

// Reduces rows r0..r1-1 held as pairs with pivot row k, after exchanging their columns k and
// `swap` (none when swap == k), the pivot row's exchange being already done.
Stretch reduce_rows_pairs(uint32_t n, long double* ab, std::size_t stride, uint32_t k, uint32_t r0,
                          uint32_t r1, uint32_t swap) {
  using pair_storage::kBeyond;
  using pair_storage::kLeast;
  using pair_storage::load;
  using pair_storage::store;
  if (swap != k)
    for (uint32_t r = r0; r < r1; ++r) swap_slots(ab + r * stride + swap, ab + r * stride + k);
  const long double* rowk = ab + k * stride;
  const long double pivot = load(rowk + k);
  const uint32_t next = k + 1;
  // No new value of the coefficient columns can reach 2 |pivot| (see pair_rows_bounded_x87).
  [[maybe_unused]] const bool bounded =
      pivot != 0.0L && __builtin_fabsl(pivot) < pair_storage::kBeyond / 2;
  Stretch out;
  out.extended_from = r1;
  uint32_t r = r0;
  for (; r + 1 < r1; r += 2) {
    long double* row0 = ab + r * stride;
    long double* row1 = row0 + stride;
    const long double mult0 = load(row0 + k) / pivot;
    const long double mult1 = load(row1 + k) / pivot;
    long double max0 = 0.0L, max1 = 0.0L;
    uint32_t maxcol0 = 0, maxcol1 = 0;
    uint32_t col = next;
#if defined(__x86_64__) && defined(__GNUC__)
    col = bounded
              ? pair_rows_bounded_x87(rowk, row0, row1, col, n, mult0, mult1, max0, max1, maxcol0,
                                      maxcol1)
              : pair_rows_x87(rowk, row0, row1, col, n, mult0, mult1, max0, max1, maxcol0, maxcol1);
#else
    for (; col < n; ++col) {
      const long double u = load(rowk + col);
      const long double prod0 = mult0 * u;
      const long double v0 = load(row0 + col) - prod0;
      const long double prod1 = mult1 * u;
      const long double v1 = load(row1 + col) - prod1;
      // Every magnitude below the running greatest one is below kBeyond too, so the upper
      // bound is tested only when the greatest one changes.
      const long double m0 = __builtin_fabsl(v0);
      if (m0 > max0) {
        if (!(m0 < kBeyond)) break;
        max0 = m0;
        maxcol0 = col;
      }
      const long double m1 = __builtin_fabsl(v1);
      if (m1 > max1) {
        if (!(m1 < kBeyond)) break;
        max1 = m1;
        maxcol1 = col;
      }
      if (!(m0 >= kLeast) && m0 != 0.0L) break;
      if (!(m1 >= kLeast) && m1 != 0.0L) break;
      store(row0 + col, v0);
      store(row1 + col, v1);
    }
#endif
    if (col == n) {
      const long double u = load(rowk + n);
      const long double prod0 = mult0 * u;
      const long double v0 = load(row0 + n) - prod0;
      const long double prod1 = mult1 * u;
      const long double v1 = load(row1 + n) - prod1;
      if (pair_storage::fits(v0) && pair_storage::fits(v1)) {
        store(row0 + n, v0);
        store(row1 + n, v1);
        take_later(out.best, Best{max0, r, maxcol0});
        take_later(out.best, Best{max1, r + 1, maxcol1});
        continue;
      }
    }
    // A value outside the pair range at column `col` of one of the two rows, nothing of that
    // column stored yet: both rows go on in 80-bit form from there.
    pair_storage::to_extended(row0, n + 1);
    pair_storage::to_extended(row1, n + 1);
    finish_row_extended(n, row0, rowk, mult0, col, max0, maxcol0);
    finish_row_extended(n, row1, rowk, mult1, col, max1, maxcol1);
    take_later(out.best, Best{max0, r, maxcol0});
    take_later(out.best, Best{max1, r + 1, maxcol1});
    out.extended_from = r;
    r += 2;
    break;
  }
  if (out.extended_from == r1 && r < r1) {
    // The last row of an odd stretch, alone.
    long double* row = ab + r * stride;
    const long double P = load(row + k) / pivot;
    long double W = 0.0L;
    uint32_t V = 0;
    uint32_t col = next;
    for (; col < n; ++col) {
      const long double product = P * load(rowk + col);
      const long double value = load(row + col) - product;
      const long double m = __builtin_fabsl(value);
      if (m > W) {
        if (!(m < kBeyond)) break;
        W = m;
        V = col;
      }
      if (!(m >= kLeast) && m != 0.0L) break;
      store(row + col, value);
    }
    bool done = false;
    if (col == n) {
      const long double product = P * load(rowk + n);
      const long double value = load(row + n) - product;
      if (pair_storage::fits(value)) {
        store(row + n, value);
        done = true;
      }
    }
    if (!done) {
      pair_storage::to_extended(row, n + 1);
      finish_row_extended(n, row, rowk, P, col, W, V);
      out.extended_from = r;
    }
    take_later(out.best, Best{W, r, V});
    ++r;
  }
  // After a switch, the rest of the stretch in 80-bit form.
  for (; r < r1; ++r) {
    long double* row = ab + r * stride;
    pair_storage::to_extended(row, n + 1);
    const long double P = row[k] / pivot;
    long double W = 0.0L;
    uint32_t V = 0;
    finish_row_extended(n, row, rowk, P, next, W, V);
    take_later(out.best, Best{W, r, V});
  }
  return out;
}

// Whether the first `rows` rows of the matrix hold only values that fit the pair storage.
bool all_rows_fit(uint32_t rows, uint32_t width, const long double* ab, std::size_t stride) {
  for (uint32_t r = 0; r < rows; ++r)
    if (!pair_storage::all_fit(ab + r * stride, width)) return false;
  return true;
}

void rows_to_extended(uint32_t r0, uint32_t r1, uint32_t width, long double* ab,
                      std::size_t stride) {
  for (uint32_t r = r0; r < r1; ++r) pair_storage::to_extended(ab + r * stride, width);
}

}  // namespace

void solve_complete_pivoting(uint32_t n, long double* ab, std::size_t stride, long double* c,
                             long double* x, SolverStorage* storage, platform::Progress* progress) {
  for (uint32_t p = 0; p < n; ++p) c[p] = static_cast<long double>(p);
  if (storage != nullptr) storage->extended_from_step = n >= 2 ? n - 1 : 0;
  clear_fp_faults();
  if (n == 0) return;

  const NumericTuning tuning = numeric_tuning();
  const uint32_t threads = numeric_threads();
  const uint32_t threshold = std::max<uint32_t>(tuning.parallel_threshold, 1);
  const uint32_t width = n + 1;

  uint32_t U = 0, V = 0;
  Best found;
  if (n >= 2) found = search_block(n, ab, stride);
  if (found.W != 0.0L) {
    U = found.U;
    V = found.V;
  }

  // The pairs hold only values of their range; data with any other value starts, and stays,
  // in the 80-bit storage.
  bool pairs = tuning.pair_storage && n >= 2 && all_rows_fit(n, width, ab, stride);
  if (pairs) {
    for (uint32_t r = 0; r < n; ++r) pair_storage::to_pairs(ab + r * stride, width);
  } else if (storage != nullptr) {
    storage->extended_from_step = 0;
  }
  // Raises the step's fault, if any, with every entry back in its 80-bit form.
  auto check_faults = [&] {
    if (!std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) return;
    if (pairs) rows_to_extended(0, n, width, ab, stride);
    pairs = false;
    throw_on_fp_faults();
  };

  for (uint32_t k = 0; k + 1 < n; ++k) {
    // A block of zeros yields no pivot; the step then exchanges nothing, so no row or column
    // outside the block ever moves.
    if (found.W == 0.0L) {
      U = k;
      V = k;
    }
    long double* rowk = ab + k * stride;
    if (U != k) {
      long double* rowu = ab + U * stride;
      // Whole values through the integer unit, bit for bit.
      unsigned char buffer[32 * sizeof(long double)];
      for (uint32_t c0 = k; c0 <= n; c0 += 32) {
        const std::size_t bytes = std::min<uint32_t>(32, n + 1 - c0) * sizeof(long double);
        std::memcpy(buffer, rowu + c0, bytes);
        std::memcpy(rowu + c0, rowk + c0, bytes);
        std::memcpy(rowk + c0, buffer, bytes);
      }
    }
    if (V != k) {
      long double* row = ab;
      if (pairs) {
        // The rows below the pivot row exchange theirs as they are reduced.
        for (uint32_t r = 0; r <= k; ++r, row += stride) swap_slots(row + V, row + k);
      } else {
        for (uint32_t r = 0; r < n; ++r, row += stride) std::swap(row[V], row[k]);
      }
      std::swap(c[V], c[k]);
    }

    // Reduction of the rows below the pivot, which also searches the next step's block. Shared
    // between threads, the rows are cut into contiguous chunks; the chunks' results are folded
    // in row order, so the pivot is the one the row-by-row search would meet first.
    const uint32_t rows = n - (k + 1);
    const bool shared = rows >= threshold && threads > 1;
    // Chunks of an even number of rows, at most kMaxChunks of them.
    const uint32_t row_pairs = (rows + 1) / 2;
    const uint32_t chunks = shared ? std::max<uint32_t>(1, std::min(row_pairs / 4, kMaxChunks)) : 1;
    auto chunk_rows = [&](uint32_t chunk, uint32_t& r0, uint32_t& r1) {
      const PairChunk rows_here = pair_chunk(k + 1, n, row_pairs, chunks, chunk);
      r0 = static_cast<uint32_t>(rows_here.begin);
      r1 = static_cast<uint32_t>(rows_here.end);
    };
    if (pairs) {
      Stretch partial[kMaxChunks];
      run_chunks(chunks, shared ? threads : 1, [&](uint32_t chunk) {
        uint32_t r0 = 0, r1 = 0;
        chunk_rows(chunk, r0, r1);
        partial[chunk] = reduce_rows_pairs(n, ab, stride, k, r0, r1, V);
      });
      found = Best{};
      bool left = false;
      for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        take_later(found, partial[chunk].best);
        uint32_t r0 = 0, r1 = 0;
        chunk_rows(chunk, r0, r1);
        if (partial[chunk].extended_from < r1) left = true;
      }
      if (left) {
        // A value left the pair range: every row goes to the 80-bit storage for the rest.
        rows_to_extended(0, k + 1, width, ab, stride);
        for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
          uint32_t r0 = 0, r1 = 0;
          chunk_rows(chunk, r0, r1);
          rows_to_extended(r0, partial[chunk].extended_from, width, ab, stride);
        }
        pairs = false;
        if (storage != nullptr) storage->extended_from_step = k;
      }
    } else if (!shared) {
      found = reduce_rows(n, ab, stride, k, k + 1, n);
    } else {
      Best partial[kMaxChunks];
      run_chunks(chunks, threads, [&](uint32_t chunk) {
        uint32_t r0 = 0, r1 = 0;
        chunk_rows(chunk, r0, r1);
        partial[chunk] = reduce_rows(n, ab, stride, k, r0, r1);
      });
      found = Best{};
      for (uint32_t chunk = 0; chunk < chunks; ++chunk) take_later(found, partial[chunk]);
    }
    if (found.W != 0.0L) {
      U = found.U;
      V = found.V;
    }
    check_faults();
    if (progress != nullptr) progress->update(elimination_done(k + 1, n));
  }
  if (pairs) rows_to_extended(0, n, width, ab, stride);

  // Back substitution through the column order: the value found in column r belongs to
  // unknown C[r].
  for (uint32_t r = n; r-- > 0;) {
    const long double* row = ab + r * stride;
    long double P = row[n];
    for (uint32_t col = r + 1; col < n; ++col) {
      const uint32_t IC_S = static_cast<uint32_t>(c[col]);
      const long double product = row[col] * x[IC_S];
      P = P - product;
    }
    const uint32_t IC_R = static_cast<uint32_t>(c[r]);
    x[IC_R] = P / row[r];
    throw_on_fp_faults();
  }
}

}  // namespace gt::numeric::kernels
