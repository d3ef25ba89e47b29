// The x87 assembly of the solver's reduction over rows held as pairs (pair_rows.h).
//
// The pivot rule (pivot_rule.h) in these loops: a magnitude replaces the row's running greatest
// one only through "fcomi" and "ja" (or, the other way round, "jbe" to skip), which take the
// replacing branch only when it is strictly above; for a NaN the comparison is unordered and the
// branch is not taken, as the C++ predicate gives false. The integer shortcut of
// pair_rows_bounded skips only values whose rounding to double is below that of the greatest
// magnitude, which are strictly below it, so it never decides otherwise.
#include "numeric/kernels/x87/pair_rows.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/kernels/pair_storage.h"

#if !(defined(__x86_64__) && defined(__GNUC__))
#error \
    "the x87 kernels need GCC-style inline assembly for x86-64; configure with GT_PORTABLE_KERNELS=ON"
#endif

namespace gt::numeric::kernels::x87 {

// The values of the bounds where the x87 loop below loads them from.
static const long double kLeastValue = pair_storage::kLeast;
static const long double kBeyondValue = pair_storage::kBeyond;

// How far ahead of the column being reduced the loops ask for the two rows' lines, for writing:
// the x87 arithmetic fills the processor's window long before the loads of the next lines would
// issue, and the rows of a large matrix come from memory.
constexpr int kAheadBytes = 768;

namespace {

// The magnitude's double bits shifted left by one (the sign dropped), as an unsigned integer.
uint64_t shifted_bits(long double x) {
  const double d = static_cast<double>(x);
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return bits << 1;
}

// Those of kLeast, and one more, where the bounded loops load them from.
const uint64_t least_bits = shifted_bits(pair_storage::kLeast);
const uint64_t above_least = least_bits + 1;

// A row's window in the bounded loops: |hi| strictly above kLeast and strictly below the hi of
// the row's greatest magnitude, kept as that hi's shifted bits less above_least, so that one
// unsigned comparison of a value's shifted bits less above_least tests both bounds. While the
// greatest is not above kLeast the window is empty.
uint64_t window(long double greatest) {
  const uint64_t bits = shifted_bits(greatest);
  return bits > least_bits ? bits - above_least : 0;
}

}  // namespace

// The two-row loop of reduce_rows_pairs over columns col..end-1, on the x87 stack throughout:
// the bound kLeast, both multipliers and both running greatest magnitudes stay in registers,
// and each pair goes in and out through 64-bit loads and stores. Returns the first column it
// did not store: end, or the column where a value of either row left the pair range (W and V
// may then already count that column's value, as the plain search would). The operations and
// their order are those of its portable twin (complete_pivoting_pair_loops.cpp).
uint32_t pair_rows(const long double* rowk, long double* row0, long double* row1, uint32_t col,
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
      "prefetchw %c[ahead](%[a],%[i])\n\t"
      "prefetchw %c[ahead](%[b],%[i])\n\t"
      "fldl 8(%[k],%[i])\n\t"  // u = pivot-row pair
      "fsubrl (%[k],%[i])\n\t"
      "fldl 8(%[a],%[i])\n\t"  // row 0 pair
      "fsubrl (%[a],%[i])\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"    // mult0 * u
      "fsubrp %%st, %%st(1)\n\t"  // v0, u, L, mult0, mult1, max0, max1
      "fxch %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"  // mult1 * u
      "fldl 8(%[b],%[i])\n\t"   // row 1 pair
      "fsubrl (%[b],%[i])\n\t"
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
      "fsubrl (%[b],%[i])\n\t"  // d = hi - v1
      "fstpl 8(%[b],%[i])\n\t"
      "fstl (%[a],%[i])\n\t"
      "fsubrl (%[a],%[i])\n\t"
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
        [mult1] "m"(mult1), [least] "m"(kLeastValue), [beyond] "m"(kBeyondValue),
        [ahead] "i"(kAheadBytes)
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
// the value is below the greatest magnitude; one unsigned comparison tests both. Only the other
// cases, few, compare extended values on the x87 stack, exactly as the loop above does.
uint32_t pair_rows_bounded(const long double* rowk, long double* row0, long double* row1,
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
  uint64_t win0 = window(max0), win1 = window(max1);
  const uint64_t last = end;
  uint64_t h0 = 0, h1 = 0;  // scratch slots of the two his
  asm volatile(
      "fldt %[w1]\n\t"
      "fldt %[w0]\n\t"
      "fldt %[mult1]\n\t"
      "fldt %[mult0]\n\t"
      "fldt %[least]\n"
      "1:\n\t"
      "prefetchw %c[ahead](%[a],%[i])\n\t"
      "prefetchw %c[ahead](%[b],%[i])\n\t"
      "fldl 8(%[k],%[i])\n\t"
      "fsubrl (%[k],%[i])\n\t"
      "fldl 8(%[a],%[i])\n\t"
      "fsubrl (%[a],%[i])\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(4), %%st\n\t"
      "fsubrp %%st, %%st(1)\n\t"  // v0, u, L, mult0, mult1, max0, max1
      "fldl 8(%[b],%[i])\n\t"
      "fsubrl (%[b],%[i])\n\t"
      "fxch %%st(2)\n\t"          // u, v0, row 1 pair, L, ...
      "fmul %%st(5), %%st\n\t"    // mult1 * u
      "fsubrp %%st, %%st(2)\n\t"  // v0, v1, L, mult0, mult1, max0, max1
      "fstl %[h0]\n\t"
      "fxch %%st(1)\n\t"
      "fstl %[h1]\n\t"  // v1, v0, L, mult0, mult1, max0, max1
      "mov %[h0], %%rax\n\t"
      "lea (%%rax,%%rax), %%rdx\n\t"
      "sub %[lb1], %%rdx\n\t"  // |hi0| - kLeast, less one ulp: below the window, nothing to test
      "cmp %[win0], %%rdx\n\t"
      "jae 30f\n"
      "33:\n\t"
      "mov %[h1], %%rcx\n\t"
      "lea (%%rcx,%%rcx), %%r8\n\t"
      "sub %[lb1], %%r8\n\t"
      "cmp %[win1], %%r8\n\t"
      "jae 34f\n"
      "37:\n\t"
      "mov %%rcx, (%[b],%[i])\n\t"  // hi of v1
      "fsubrl %[h1]\n\t"            // d = hi - v1
      "fstpl 8(%[b],%[i])\n\t"
      "mov %%rax, (%[a],%[i])\n\t"
      "fsubrl %[h0]\n\t"
      "fstpl 8(%[a],%[i])\n\t"
      "add $16, %[i]\n\t"
      "jnz 1b\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstpt %[w0]\n\t"
      "fstpt %[w1]\n\t"
      "jmp 20f\n"
      // Row 0 outside its window (v1, v0, L, mult0, mult1, max0, max1): first exactly against
      // its greatest magnitude, which a new greatest replaces along with the window.
      "30:\n\t"
      "fld %%st(1)\n\t"
      "fabs\n\t"
      "fcomi %%st(6), %%st\n\t"
      "jbe 38f\n\t"
      "fxch %%st(6)\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %%rcx\n\t"
      "sar $4, %%rcx\n\t"
      "add %[last], %%rcx\n\t"
      "mov %%rcx, %[v0]\n\t"
      "xor %%ecx, %%ecx\n\t"  // an empty window while the greatest is not above kLeast
      "lea (%%rax,%%rax), %%r8\n\t"
      "cmp %[lb], %%r8\n\t"
      "cmova %%rdx, %%rcx\n\t"
      "mov %%rcx, %[win0]\n\t"
      "jmp 31f\n"
      "38:\n\t"
      "fstp %%st(0)\n"
      // Then near zero, when |hi0| <= kLeast: kLeast or more, or exactly zero, fits.
      "31:\n\t"
      "lea (%%rax,%%rax), %%rcx\n\t"
      "cmp %[lb], %%rcx\n\t"
      "ja 33b\n\t"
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
      // Row 1 outside its window, the same way.
      "34:\n\t"
      "fld %%st(0)\n\t"
      "fabs\n\t"
      "fcomi %%st(7), %%st\n\t"
      "jbe 40f\n\t"
      "fxch %%st(7)\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %%rdx\n\t"
      "sar $4, %%rdx\n\t"
      "add %[last], %%rdx\n\t"
      "mov %%rdx, %[v1]\n\t"
      "xor %%edx, %%edx\n\t"
      "lea (%%rcx,%%rcx), %%r9\n\t"
      "cmp %[lb], %%r9\n\t"
      "cmova %%r8, %%rdx\n\t"
      "mov %%rdx, %[win1]\n\t"
      "jmp 35f\n"
      "40:\n\t"
      "fstp %%st(0)\n"
      "35:\n\t"
      "lea (%%rcx,%%rcx), %%r9\n\t"
      "cmp %[lb], %%r9\n\t"
      "ja 37b\n\t"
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
      : [i] "+r"(i), [win0] "+r"(win0), [win1] "+r"(win1), [v0] "+m"(v0), [v1] "+m"(v1),
        [w0] "+m"(w0), [w1] "+m"(w1), [h0] "=m"(h0), [h1] "=m"(h1)
      : [k] "r"(k), [a] "r"(a), [b] "r"(b), [last] "m"(last), [mult0] "m"(mult0),
        [mult1] "m"(mult1), [least] "m"(kLeastValue), [lb] "m"(least_bits), [lb1] "m"(above_least),
        [ahead] "i"(kAheadBytes)
      : "cc", "memory", "rax", "rcx", "rdx", "r8", "r9", "st", "st(1)", "st(2)", "st(3)", "st(4)",
        "st(5)", "st(6)", "st(7)");
  max0 = w0;
  max1 = w1;
  maxcol0 = static_cast<uint32_t>(v0);
  maxcol1 = static_cast<uint32_t>(v1);
  return static_cast<uint32_t>(static_cast<int64_t>(end) + i / 16);
}

// The bounded loop over three rows at once, so that each pair of the pivot row is loaded and
// joined once for three rows rather than two: the x87 unit, whose one pipe takes the additions
// and the multiplications alike, is what bounds these loops. The three multipliers stay on the
// stack; the running greatest magnitudes and kLeast stay in memory, loaded only on the rare
// paths, and the windows are tested on the integer bits as in pair_rows_bounded. All three new
// values of a column are tested before any is stored, so a value outside the pair range leaves
// the whole column as it was, and the three rows' searches count the column as the two-row loops
// do. Each row's operations are those of the portable loop, in the same order.
uint32_t three_rows_bounded(const long double* rowk, long double* row0, long double* row1,
                            long double* row2, uint32_t col, uint32_t end, const long double* mult,
                            long double* max, uint32_t* maxcol) {
  if (col >= end) return col;
  const long double* k = rowk + end;
  long double* a = row0 + end;
  long double* b = row1 + end;
  long double* c = row2 + end;
  int64_t i = (static_cast<int64_t>(col) - static_cast<int64_t>(end)) * 16;
  // What the loop keeps in memory, at the offsets that the assembly names.
  struct Frame {
    long double w[3];     // the greatest magnitudes, at 0, 16, 32
    long double mult[3];  // 48, 64, 80
    uint64_t v[3];        // their columns, at 96, 104, 112
    uint64_t win[3];      // the windows, at 120, 128, 136
    uint64_t h[3];        // scratch slots of the three his, at 144, 152, 160
    uint64_t last;        // 168
  };
  static_assert(offsetof(Frame, mult) == 48 && offsetof(Frame, v) == 96 &&
                offsetof(Frame, win) == 120 && offsetof(Frame, h) == 144 &&
                offsetof(Frame, last) == 168);
  Frame frame{};
  for (int r = 0; r < 3; ++r) {
    frame.w[r] = max[r];
    frame.mult[r] = mult[r];
    frame.v[r] = maxcol[r];
    frame.win[r] = window(max[r]);
  }
  frame.last = end;
  // Stack at the loop head: mult0, mult1, mult2.
  asm volatile(
      "fldt 80(%[f])\n\t"
      "fldt 64(%[f])\n\t"
      "fldt 48(%[f])\n"
      "1:\n\t"
      "prefetchw %c[ahead](%[a],%[i])\n\t"
      "prefetchw %c[ahead](%[b],%[i])\n\t"
      "prefetchw %c[ahead](%[c],%[i])\n\t"
      "fldl 8(%[k],%[i])\n\t"  // u = pivot-row pair
      "fsubrl (%[k],%[i])\n\t"
      "fldl 8(%[a],%[i])\n\t"  // row 0 pair
      "fsubrl (%[a],%[i])\n\t"
      "fld %%st(1)\n\t"
      "fmul %%st(3), %%st\n\t"    // mult0 * u
      "fsubrp %%st, %%st(1)\n\t"  // v0, u, mult0, mult1, mult2
      "fldl 8(%[b],%[i])\n\t"
      "fsubrl (%[b],%[i])\n\t"
      "fld %%st(2)\n\t"
      "fmul %%st(5), %%st\n\t"    // mult1 * u
      "fsubrp %%st, %%st(1)\n\t"  // v1, v0, u, mult0, mult1, mult2
      "fldl 8(%[c],%[i])\n\t"
      "fsubrl (%[c],%[i])\n\t"
      "fxch %%st(3)\n\t"          // u, v1, v0, row 2 pair, ...
      "fmul %%st(6), %%st\n\t"    // mult2 * u
      "fsubrp %%st, %%st(3)\n\t"  // v1, v0, v2, mult0, mult1, mult2
      "fstl 152(%[f])\n\t"
      "fxch %%st(1)\n\t"
      "fstl 144(%[f])\n\t"
      "fxch %%st(2)\n\t"
      "fstl 160(%[f])\n\t"  // v2, v1, v0, mult0, mult1, mult2
      "mov 144(%[f]), %%rax\n\t"
      "lea (%%rax,%%rax), %%rdx\n\t"
      "sub %[lb1], %%rdx\n\t"
      "cmp 120(%[f]), %%rdx\n\t"
      "jae 30f\n"
      "33:\n\t"
      "mov 152(%[f]), %%rcx\n\t"
      "lea (%%rcx,%%rcx), %%r8\n\t"
      "sub %[lb1], %%r8\n\t"
      "cmp 128(%[f]), %%r8\n\t"
      "jae 34f\n"
      "37:\n\t"
      "mov 160(%[f]), %%r9\n\t"
      "lea (%%r9,%%r9), %%r10\n\t"
      "sub %[lb1], %%r10\n\t"
      "cmp 136(%[f]), %%r10\n\t"
      "jae 44f\n"
      "47:\n\t"
      "mov %%r9, (%[c],%[i])\n\t"  // hi of v2
      "fsubrl 160(%[f])\n\t"       // d = hi - v2
      "fstpl 8(%[c],%[i])\n\t"
      "mov %%rcx, (%[b],%[i])\n\t"
      "fsubrl 152(%[f])\n\t"
      "fstpl 8(%[b],%[i])\n\t"
      "mov %%rax, (%[a],%[i])\n\t"
      "fsubrl 144(%[f])\n\t"
      "fstpl 8(%[a],%[i])\n\t"
      "add $16, %[i]\n\t"
      "jnz 1b\n\t"
      "jmp 19f\n"
      // Row 0 outside its window (v2, v1, v0, mult0, mult1, mult2): first exactly against its
      // greatest magnitude, which a new greatest replaces along with the window.
      "30:\n\t"
      "fldt 0(%[f])\n\t"
      "fld %%st(3)\n\t"
      "fabs\n\t"
      "fcomi %%st(1), %%st\n\t"
      "jbe 38f\n\t"
      "fstpt 0(%[f])\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %%r8\n\t"
      "sar $4, %%r8\n\t"
      "add 168(%[f]), %%r8\n\t"
      "mov %%r8, 96(%[f])\n\t"
      "xor %%r8d, %%r8d\n\t"  // an empty window while the greatest is not above kLeast
      "lea (%%rax,%%rax), %%rcx\n\t"
      "cmp %[lb], %%rcx\n\t"
      "cmova %%rdx, %%r8\n\t"
      "mov %%r8, 120(%[f])\n\t"
      "jmp 31f\n"
      "38:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n"
      // Then near zero, when |hi0| <= kLeast: kLeast or more, or exactly zero, fits.
      "31:\n\t"
      "lea (%%rax,%%rax), %%rcx\n\t"
      "cmp %[lb], %%rcx\n\t"
      "ja 33b\n\t"
      "fldt %[least]\n\t"
      "fld %%st(3)\n\t"
      "fabs\n\t"
      "fcomi %%st(1), %%st\n\t"
      "fstp %%st(0)\n\t"  // the x87 pops leave the flags of fcomi as they are
      "fstp %%st(0)\n\t"
      "jae 33b\n\t"
      "fldz\n\t"
      "fucomip %%st(3), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 33b\n"
      // Row 1 the same way.
      "34:\n\t"
      "fldt 16(%[f])\n\t"
      "fld %%st(2)\n\t"
      "fabs\n\t"
      "fcomi %%st(1), %%st\n\t"
      "jbe 40f\n\t"
      "fstpt 16(%[f])\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %%r9\n\t"
      "sar $4, %%r9\n\t"
      "add 168(%[f]), %%r9\n\t"
      "mov %%r9, 104(%[f])\n\t"
      "xor %%r9d, %%r9d\n\t"
      "lea (%%rcx,%%rcx), %%r10\n\t"
      "cmp %[lb], %%r10\n\t"
      "cmova %%r8, %%r9\n\t"
      "mov %%r9, 128(%[f])\n\t"
      "jmp 35f\n"
      "40:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n"
      "35:\n\t"
      "lea (%%rcx,%%rcx), %%r10\n\t"
      "cmp %[lb], %%r10\n\t"
      "ja 37b\n\t"
      "fldt %[least]\n\t"
      "fld %%st(2)\n\t"
      "fabs\n\t"
      "fcomi %%st(1), %%st\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "jae 37b\n\t"
      "fldz\n\t"
      "fucomip %%st(2), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 37b\n"
      // Row 2 the same way.
      "44:\n\t"
      "fldt 32(%[f])\n\t"
      "fld %%st(1)\n\t"
      "fabs\n\t"
      "fcomi %%st(1), %%st\n\t"
      "jbe 48f\n\t"
      "fstpt 32(%[f])\n\t"
      "fstp %%st(0)\n\t"
      "mov %[i], %%rdx\n\t"
      "sar $4, %%rdx\n\t"
      "add 168(%[f]), %%rdx\n\t"
      "mov %%rdx, 112(%[f])\n\t"
      "xor %%edx, %%edx\n\t"
      "lea (%%r9,%%r9), %%r8\n\t"
      "cmp %[lb], %%r8\n\t"
      "cmova %%r10, %%rdx\n\t"
      "mov %%rdx, 136(%[f])\n\t"
      "jmp 45f\n"
      "48:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n"
      "45:\n\t"
      "lea (%%r9,%%r9), %%r8\n\t"
      "cmp %[lb], %%r8\n\t"
      "ja 47b\n\t"
      "fldt %[least]\n\t"
      "fld %%st(1)\n\t"
      "fabs\n\t"
      "fcomi %%st(1), %%st\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "jae 47b\n\t"
      "fldz\n\t"
      "fucomip %%st(1), %%st\n\t"
      "jp 15f\n\t"
      "jne 15f\n\t"
      "jmp 47b\n"
      // Out of the range (v2, v1, v0, mult0, mult1, mult2): nothing of this column stored.
      "15:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n"
      "19:\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)\n\t"
      : [i] "+r"(i)
      : [f] "r"(&frame), [k] "r"(k), [a] "r"(a), [b] "r"(b), [c] "r"(c), [least] "m"(kLeastValue),
        [lb] "m"(least_bits), [lb1] "m"(above_least), [ahead] "i"(kAheadBytes)
      : "cc", "memory", "rax", "rcx", "rdx", "r8", "r9", "r10", "st", "st(1)", "st(2)", "st(3)",
        "st(4)", "st(5)", "st(6)", "st(7)");
  for (int r = 0; r < 3; ++r) {
    max[r] = frame.w[r];
    maxcol[r] = static_cast<uint32_t>(frame.v[r]);
  }
  return static_cast<uint32_t>(static_cast<int64_t>(end) + i / 16);
}

}  // namespace gt::numeric::kernels::x87
