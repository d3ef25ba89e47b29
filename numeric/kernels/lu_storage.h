// The storages that the LU factorisation (mdtgen.cpp, lu_panel.h) works on, as policies: how a
// value is read into a register and written back, and what a run of a row's multipliers allows
// the panel update to read in place. Slots: 80-bit values in 16-byte long double slots, read and
// written as they stand. Records: 12-byte records that tell their own form (value_records.h).
// A row is `Value* + i * rowwidth` in either.
//
// Invariant: put(p, x) then get(p) gives x, bit for bit, for every 80-bit value, so the
// factorisation's roundings, and so its results, are the same on both.
// Internal to the factorisation; header-only so that it inlines.
#pragma once

#include <cstdint>

#include "numeric/kernels/value_records.h"

namespace gt::numeric::kernels::lu_storage {

struct Slots {
  using Value = long double;
  static long double get(const long double* p) { return *p; }
  static void put(long double* p, long double x) { *p = x; }
  // A row's run of multipliers is read where it stands, as 80-bit values (values_at).
  static constexpr bool kValuesInPlace = true;
  static const long double* values_at(const long double* p) { return p; }
  // No slot tells whether it holds a pair: multipliers are never read as pairs in place.
  static constexpr bool kTellsPairs = false;
};

struct Records {
  using Value = records::Record;
  static long double get(const Value* p) { return records::get(p); }
  static void put(Value* p, long double x) { records::put(p, x); }
  // Records are not 80-bit values where they stand: their multipliers are gathered first
  // (values_at is never called).
  static constexpr bool kValuesInPlace = false;
  static const long double* values_at(const Value*) { return nullptr; }
  // A run of records that all hold pairs is read as pairs where it stands, with no look at
  // the mark (PairsInPlace).
  static constexpr bool kTellsPairs = true;
  static bool all_pairs(const Value* p, uint32_t count) { return records::all_pairs(p, count); }
  using PairsInPlace = records::PairRecords;
};

}  // namespace gt::numeric::kernels::lu_storage
