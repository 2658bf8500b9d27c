#pragma once

// Fast-path building blocks shared by the functions (internal).

#include "base/crmath/double_double.h"
#include "base/crmath/tables.h"

namespace corvex::crmath::fast {

// exp(x.hi + x.lo) = v 2^m for -746 < x.hi < 710 (|x.lo| <= ulp(x.hi)), with
// 0.99 < v < 2.02 and relative error below 2^-68 (see exp_log.cc).
struct ScaledDD {
  DD v;
  int m = 0;
};
ScaledDD expCore(DD x);

// exp(r) - 1 for |r| <= ln2/256 (+2^-40): relative error below 2^-69
// (2^-75 of exp(r)).
DD expm1Poly(DD r);

// log(1 + z) for |z| <= 2^-7, relative error below 2^-77.
DD log1pPoly(DD z);

// x = 2^e m c^-1 (1 + z) with the table entry of m's leading bits (see
// exp_log.cc): z exact, |z| <= 2^-7; log x = e ln 2 + entry L + log1p(z).
struct LogReduced {
  DD z;
  double e;
  const tables::LogEntry* entry;
};
LogReduced logReduce(double x);

// log(x) for finite x > 0, relative error below 2^-75.
DD logCore(double x);

// 2^m for -1022 <= m <= 1023.
double twoTo(int m);

// The integer nearest x (ties to even) for |x| < 2^51: exact, and cheaper
// than a call of std::round.
inline double nearestInteger(double x) {
  constexpr double kShift = 0x1.8p52;
  return (x + kShift) - kShift;
}

}  // namespace corvex::crmath::fast
