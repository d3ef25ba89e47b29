// Internal: the digit string of an extended real, shared by the writing forms and their tests.
//
// An 80-bit value splits into a 64-bit significand and a power of two. Its exact decimal
// expansion is summed up by the first 22 significant digits, a flag for any non-zero digit
// after them, and the decimal exponent. Two routes compute that summary: a quick one with
// fixed-size integers for moderate exponents, and an exact one with GMP for everything else.
#pragma once

#include <cstdint>

#include "extended/extended.h"

namespace gt::text::writing {

// The pieces of an 80-bit pattern (extended::fields_of).
using Extended = extended::Fields;

enum class Kind { kZero, kFinite, kInfinity, kNan };

// Zero, finite non-zero (normal, denormal or pseudo-denormal), infinity, or NaN; patterns
// with a non-zero exponent and a clear integer bit count as NaN.
Kind classify(Extended e);

// For a finite non-zero pattern: |x| = significand * 2^power2.
int32_t power2_of(Extended e);

// |x| = 0.q1 q2 ... q22 ... * 10^exp10 with q the first 22 significant digits
// (10^21 <= q < 10^22); sticky is true when a non-zero digit follows them.
struct Leading22 {
  unsigned __int128 q;
  bool sticky;
  int32_t exp10;
};

// Exact, allocation-free; false when the value lies outside the range it can handle, in
// which case `out` is unspecified.
bool leading22_fast(uint64_t significand, int32_t power2, Leading22& out);
// Exact for every finite non-zero value; uses GMP.
void leading22_exact(uint64_t significand, int32_t power2, Leading22& out);

// The digit string D of the converter: at most 21 digits '0'..'9' (d1 not '0') and the
// decimal exponent E with |x| = 0.d1 d2 ... dn * 10^E. A zero has n = 0 and E = 1.
struct Digits {
  char d[24];
  int32_t n;
  int32_t exp10;
};

// The digit string of a finite value (zero included): the exact digits, cut to 21 with ties
// to even when there are more.
Digits digits_of(Extended e);

// Display rounding: cuts D to m digits (0 <= m < n). A 4 followed by nines and a final 8 or 9
// counts as a 9; an exact half rounds up. A carry out of the first digit leaves "1" and adds
// one to the exponent.
void round_display(Digits& dg, int32_t m);

}  // namespace gt::text::writing
