// pow: the special cases of C's Annex F, then exp(y log x).
#include <cmath>

#include "base/crmath/crmath.h"
#include "base/crmath/fast.h"
#include "base/crmath/slow.h"

namespace corvex::crmath {

namespace {

// v 2^m (0.99 < v < 2.02, m >= -1076) rounded to a double, given v to
// within bound v, or false when that does not decide it. Above 2^-1022 this
// is v's rounding scaled; below, the result's last place is 2^-1074 whatever
// its size, so V = v 2^(m+1074) rounds to an integer: as 2^52 + V for V <
// 2^52 (that sum's last place is 1; the scaling and the sum's leading part
// are exact), as V itself above (last place 1 or 2, as the result's). The
// interval gets 2^-40 more (units of 2^-1074) so that its ends round
// outward next to 2^52 (roundsTo's condition).
bool roundsToScaled(const fast::ScaledDD& e, double bound, double* out) {
  double r;
  if (e.m > -1022) {  // v 2^m >= 0.99 2^-1021: normal
    if (!roundsTo(e.v, bound * e.v.hi, &r)) return false;
    *out = r * fast::twoTo(e.m);
    return true;
  }
  const double s = fast::twoTo(e.m + 1074);  // e.m + 1074 in [-2, 52]
  const DD scaled = {e.v.hi * s, e.v.lo * s};  // exact
  const double err = bound * scaled.hi + 0x1p-40;
  if (scaled.hi < 0x1p52) {
    const DD w = fastTwoSum(0x1p52, scaled.hi);
    if (!roundsTo(DD{w.hi, w.lo + scaled.lo}, err, &r)) return false;
    *out = (r - 0x1p52) * 0x1p-1074;  // an integer times 2^-1074: exact
    return true;
  }
  if (!roundsTo(scaled, err, &r)) return false;
  *out = r * 0x1p-1074;  // >= 2^-1022: exact
  return true;
}

}  // namespace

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
  if (estimate < 709.7) {
    const DD p = twoProd(y, l.hi);
    const DD yl = fastTwoSum(p.hi, p.lo + y * l.lo);
    const fast::ScaledDD e = fast::expCore(yl);
    const double bound = 0x1p-67 + 0x1p-74 * std::fabs(yl.hi);
    double r;
    if (roundsToScaled(e, bound, &r)) return sign * r;
  }
  return sign * slow::pow(x, y);
}

}  // namespace corvex::crmath
