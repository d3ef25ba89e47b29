// The 128-bit powers of five, computed exactly with GMP: positive powers truncated to their
// top 128 bits (exact up to 5^55), negative ones as floor(2^(127 + bits) / 5^k).
#include "text/pow5_table.h"

#include <gmp.h>

#include <vector>

namespace gt::text::detail {
namespace {

std::vector<Pow5> build_pow5_table() {
  std::vector<Pow5> table;
  table.reserve(kWideMax - kWideMin + 1);
  mpz_t power, m;
  mpz_init(power);
  mpz_init(m);
  for (int e = kWideMin; e <= kWideMax; ++e) {
    unsigned long k = static_cast<unsigned long>(e < 0 ? -e : e);
    mpz_ui_pow_ui(power, 5, k);
    long bits = static_cast<long>(mpz_sizeinbase(power, 2));
    Pow5 entry{};
    if (e >= 0) {
      if (bits <= 128) {
        mpz_mul_2exp(m, power, static_cast<mp_bitcnt_t>(128 - bits));
        entry.exact = true;
      } else {
        mpz_fdiv_q_2exp(m, power, static_cast<mp_bitcnt_t>(bits - 128));
        entry.exact = false;
      }
      entry.exp2 = static_cast<int32_t>(bits - 128);
    } else {
      // floor(2^(127 + bits) / 5^k) lies in (2^127, 2^128): 5^k is not a power of two.
      mpz_set_ui(m, 1);
      mpz_mul_2exp(m, m, static_cast<mp_bitcnt_t>(127 + bits));
      mpz_fdiv_q(m, m, power);
      entry.exact = false;
      entry.exp2 = static_cast<int32_t>(-(127 + bits));
    }
    static_assert(sizeof(mp_limb_t) == 8, "64-bit limbs");
    entry.lo = mpz_getlimbn(m, 0);
    entry.hi = mpz_getlimbn(m, 1);
    table.push_back(entry);
  }
  mpz_clear(m);
  mpz_clear(power);
  return table;
}

}  // namespace

const Pow5* pow5_table() {
  static const std::vector<Pow5> table = build_pow5_table();
  return table.data();
}

}  // namespace gt::text::detail
