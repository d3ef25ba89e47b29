// The pivot rule of both eliminations, written once for the C++ paths: a candidate takes the
// place of the one held only when its measure (a magnitude in the solver's search, a scaled
// quotient in the factorisation's) is strictly greater. So among equal measures the first met in
// the search order stays, and a NaN, being unordered, never takes the place. The x87 assembly
// (x87/) makes the same test with fcomi and ja, which is taken only for "strictly above" and
// never for an unordered pair.
#pragma once

namespace gt::numeric::kernels {

inline bool outranks(long double candidate, long double held) { return candidate > held; }

}  // namespace gt::numeric::kernels
