// pow: the special cases of C's Annex F, then exp(y log x).
#include <cmath>

#include "base/crmath/crmath.h"
#include "base/crmath/fast.h"
#include "base/crmath/slow.h"

namespace corvex::crmath {

double pow(double x, double y) {
  if (y == 0 || x == 1) return 1.0;  // even for NaN
  if (std::isnan(y)) return std::isnan(x) ? x + x : y + y;  // quiet, first NaN's sign
  if (std::isinf(y)) {
    if (std::isnan(x)) return x + x;
    const double ax = std::fabs(x);
    if (ax == 1) return 1.0;
    return (ax < 1) == (y < 0) ? INFINITY : 0.0;
  }
  const bool yInteger = y == std::floor(y);
  const bool yOdd = yInteger && std::floor(y * 0.5) * 2 != y;  // exact steps
  if (std::isnan(x)) {
    // As x * x, negated for a negative x and an odd y (the C library's sign
    // of the NaN).
    const double q = x + x;
    return yOdd && std::signbit(x) ? -q : q;
  }
  if (x == 0) {
    if (y < 0) return yOdd ? 1.0 / x : 1.0 / std::fabs(x);  // poles
    return yOdd ? x : 0.0;
  }
  if (std::isinf(x)) {
    if (y < 0) return yOdd && x < 0 ? -0.0 : 0.0;
    return yOdd && x < 0 ? -INFINITY : INFINITY;
  }
  double sign = 1;
  if (x < 0) {
    if (!yInteger) return (x - x) / (x - x);  // invalid: default NaN
    if (yOdd) sign = -1;
    x = -x;
    if (x == 1) return sign;
  }
  // x^y = exp(Y), Y = y log x. log x is off by 2^-75 relative, so Y by
  // |Y| 2^-75 (plus 2^-100 for the product): exp(Y) by 2^-67 + 2^-74 |Y|.
  const DD l = fast::logCore(x);
  const double estimate = y * l.hi;
  if (estimate > 709.8) return sign * INFINITY;
  if (estimate < -745.2) return sign * 0.0;
  if (std::fabs(estimate) < 0x1p-56) return sign;  // |Y| < 2^-55: rounds to 1
  if (estimate > -707 && estimate < 709.7) {
    const DD p = twoProd(y, l.hi);
    const DD yl = fastTwoSum(p.hi, p.lo + y * l.lo);
    const fast::ScaledDD e = fast::expCore(yl);
    const double bound = 0x1p-67 + 0x1p-74 * std::fabs(yl.hi);
    double r;
    if (roundsTo(e.v, bound * e.v.hi, &r)) return sign * (r * fast::twoTo(e.m));
  }
  return sign * slow::pow(x, y);
}

}  // namespace corvex::crmath
