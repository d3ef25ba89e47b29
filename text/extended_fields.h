// Extended reals made straight from their fields (sign, biased exponent, 64-bit significand
// with its explicit integer bit), for results that need no arithmetic: zeros, infinities, NaNs
// and exact powers of two.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace gt::text::detail {

// An extended value from its fields: sign, biased exponent and 64-bit significand, written
// to memory in one 16-byte store and loaded by the x87 unit.
inline long double from_fields(bool negative, uint32_t biased_exponent, uint64_t significand) {
  uint64_t top = biased_exponent | (negative ? 0x8000u : 0u);
  alignas(16) unsigned char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes),
                  _mm_set_epi64x(static_cast<long long>(top), static_cast<long long>(significand)));
  long double x;
  static_assert(sizeof x == 16, "x87 extended in 16 bytes");
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

inline long double signed_zero(bool negative) { return from_fields(negative, 0, 0); }
inline long double signed_infinity(bool negative) {
  return from_fields(negative, 0x7FFF, 0x8000000000000000ull);
}

}  // namespace gt::text::detail
