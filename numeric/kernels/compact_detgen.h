// The determinant's factorisation on a matrix of 12-byte records (value_records.h: a compact pair
// of a double and a float, or an 80-bit value marked as such, each record telling its own form):
// the same mdtgen and detgen_in_place as kernels.h, bit for bit, on 12 bytes a value instead of
// 16. The one factorisation's steps (mdtgen.cpp) run on either storage; here each value is read
// from its record into a register through records::get and written back through records::put.
#pragma once

#include <cstdint>

#include "numeric/kernels/kernels.h"
#include "numeric/kernels/pair_storage.h"

namespace gt::numeric::kernels {

// mdtgen on records: n, rowwidth (in records, at least n), pivots and the result as for mdtgen;
// every record of the leading n x n block ends holding the value that mdtgen leaves in its slot.
int32_t mdtgen_records(int32_t n, int32_t rowwidth, pair_storage::compact::Record* a,
                       int32_t* pivots, const KernelSetup& setup = {});

// detgen_in_place on records: the same Determinant, bit for bit, the records left as
// mdtgen_records leaves them. Takes the work storage of detgen_work_bytes(n).
Determinant detgen_in_place_records(int32_t n, int32_t rowwidth, pair_storage::compact::Record* a,
                                    const KernelSetup& setup = {});

}  // namespace gt::numeric::kernels
