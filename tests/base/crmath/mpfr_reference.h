#pragma once

// The correctly rounded double of each function, computed by MPFR with
// IEEE 754 double's exponent range (subnormals included). Tests only.

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace corvex::crmath::testing {

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

inline void useDoubleRange() {
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
}

inline double mpfrUnary(MpfrUnary f, double x) {
  mpfr_t a, r;
  mpfr_init2(a, 53);
  mpfr_init2(r, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  const int t = f(r, a, MPFR_RNDN);
  mpfr_subnormalize(r, t, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(a);
  mpfr_clear(r);
  return d;
}

inline double mpfrPow(double x, double y) {
  mpfr_t a, b, r;
  mpfr_init2(a, 53);
  mpfr_init2(b, 53);
  mpfr_init2(r, 53);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  const int t = mpfr_pow(r, a, b, MPFR_RNDN);
  mpfr_subnormalize(r, t, MPFR_RNDN);
  const double d = mpfr_get_d(r, MPFR_RNDN);
  mpfr_clear(a);
  mpfr_clear(b);
  mpfr_clear(r);
  return d;
}

// The same double (NaNs alike whatever their payload; +0 and -0 differ).
inline bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace corvex::crmath::testing
