// Values in 12-byte records that tell their own form (extended::Record): a compact pair (hi in
// bytes 0..7, d as a float in bytes 8..11, loaded as hi - d) while the value lies in the pair's
// window, else its 80-bit form (bytes 0..9) marked by 0xFF 0xFF in bytes 10..11, the top half
// of a float NaN, which no pair's d ever is. Any thread may write any value into any record,
// with no state of a row or a matrix to keep. The determinant gate's T is held so, and its
// factorisation works on it (compact_detgen.h).
//
// Invariant: get(r) after put(r, x) gives x, bit for bit, for every 80-bit value (NaNs and
// infinities in the 80-bit form); put raises no invalid-operation, division or overflow flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extended/extended.h"
#include "numeric/kernels/pair_storage.h"

namespace gt::numeric::kernels::records {

using Record = extended::Record;
inline constexpr uint16_t kExtendedMark = extended::kRecordExtendedMark;

inline bool is_extended(const Record* r) { return extended::record_is_extended(*r); }
inline long double get(const Record* r) { return extended::record_value(*r); }
inline void put(Record* r, long double x) { extended::store_record(*r, x); }

// Whether none of `count` records is in the 80-bit form.
inline bool all_pairs(const Record* r, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (is_extended(r + i)) return false;
  return true;
}

// Whether every one of `count` records holds a finite value: a pair always does; an 80-bit form
// does unless its exponent field is all ones.
inline bool all_finite(const Record* r, std::size_t count) {
  bool finite = true;
  for (std::size_t i = 0; i < count; ++i) {
    uint16_t sign_exponent;
    std::memcpy(&sign_exponent, r[i].bytes + 8, sizeof sign_exponent);
    finite &=
        !is_extended(r + i) || (sign_exponent & extended::kExponentMask) != extended::kExponentMask;
  }
  return finite;
}

// How the update kernels read multipliers that stand in records known to hold pairs: as the
// pair's two loads, with no look at the mark.
struct PairRecords {
  static long double get(const Record* p) { return pair_storage::compact::load(p); }
};

// Writes `count` 80-bit values as records.
inline void put_all(Record* out, const long double* in, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) put(out + i, in[i]);
}

}  // namespace gt::numeric::kernels::records
