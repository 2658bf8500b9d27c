// sin, cos and tan: fast paths and their special cases.
#include <cmath>
#include <cstdint>

#include "base/crmath/crmath.h"
#include "base/crmath/double_double.h"
#include "base/crmath/slow.h"
#include "base/crmath/tables.h"

namespace corvex::crmath {

namespace {

// |x| = k pi/2 + r for |x| < 1.6e6 (k < 2^20) with pi/2 in four parts: the
// first two products by k are exact, the third is formed exactly, the fourth
// is off by 2^-152. Every |r| >= 2^-40 (smaller r go to the slow path) is
// then known to 2^-100 relative; |r| <= pi/4 + 2^-40.
bool reduce(double ax, DD* r, int* quadrant) {
  if (!(ax < 1.6e6)) return false;
  const double* p = tables::kPiOver2Parts;
  const double k = std::round(ax * 0x1.45f306dc9c883p-1);  // 2/pi
  const double s = ax - k * p[0];                           // exact
  DD t = twoSum(s, -k * p[1]);                              // k p[1] exact
  const DD kp2 = twoProd(k, p[2]);
  t = add(t, DD{-kp2.hi, -kp2.lo});
  t = add(t, -k * p[3]);
  if (k != 0 && std::fabs(t.hi) < 0x1p-40) return false;
  *r = t;
  *quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
  return true;
}

// sin r and cos r for |r| <= pi/4 + 2^-40: r = a + t with a = j/64 and
// |t| <= 1/128, then sin(a + t) = S cos t + C sin t, cos(a + t) = C cos t -
// S sin t with the table's S = sin a, C = cos a (2^-106). Bounds:
//   sin t = t - t^3/6 (double-double) + t^5 (1/120 - ... - t^6/11!)
//     (double: 4 ulps of t^5/120, under 2^-86 relative to t);
//   cos t = 1 - t^2/2 (double-double) + t^4 (1/24 - ... + t^8/12!)
//     (double: under 2^-84 absolute);
//   the sums and products: 2^-100; |sin(a + t)| >= 2^-7.1 when j >= 1.
// Total under 2^-76 relative (sin) and 2^-83 (cos >= 0.7); with the
// reduction the callers use 2^-74 (and 2^-73 for the quotient of tan).
void sinCos(DD r, DD* sn, DD* cs) {
  const double a = std::round(r.hi * 64);
  const DD t = twoSum(r.hi - a * 0x1p-6, r.lo);  // the difference is exact
  const DD t2 = mul(t, t);
  const DD t3 = mul(t2, t);
  const double u = t2.hi;
  const double sinTail =
      (t3.hi * u) * (0x1.1111111111111p-7 +
                     u * (-0x1.a01a01a01a01ap-13 + u * (0x1.71de3a556c734p-19 + u * -0x1.ae64567f544e4p-26)));
  DD st = add(t, mul(t3, DD{-0x1.5555555555555p-3, -0x1.5555555555555p-57}));
  st = add(st, sinTail);
  const double cosTail =
      (u * u) * (0x1.5555555555555p-5 +
                 u * (-0x1.6c16c16c16c17p-10 +
                      u * (0x1.a01a01a01a01ap-16 + u * (-0x1.27e4fb7789f5cp-22 + u * 0x1.1eed8eff8d898p-29))));
  DD ct = twoSum(1.0, -0.5 * t2.hi);
  ct = add(ct, -0.5 * t2.lo + cosTail);
  const int j = static_cast<int>(std::fabs(a));
  if (j == 0) {
    *sn = st;
    *cs = ct;
    return;
  }
  const tables::SinCosEntry& e = tables::kSinCos[j];
  const DD s = a < 0 ? DD{-e.sinHi, -e.sinLo} : DD{e.sinHi, e.sinLo};
  const DD c = {e.cosHi, e.cosLo};
  *sn = add(mul(s, ct), mul(c, st));
  const DD sst = mul(s, st);
  *cs = add(mul(c, ct), DD{-sst.hi, -sst.lo});
}

DD negate(DD v) { return {-v.hi, -v.lo}; }

enum class Trig { kSin, kCos, kTan };

// The fast result for |x|, or false when the slow path must decide.
bool trigFast(double ax, Trig which, double* out) {
  DD r;
  int q = 0;
  if (!reduce(ax, &r, &q)) return false;
  DD s, c;
  sinCos(r, &s, &c);
  DD v;
  double bound = 0x1p-74;
  switch (which) {
    case Trig::kSin:
      v = q == 0 ? s : q == 1 ? c : q == 2 ? negate(s) : negate(c);
      break;
    case Trig::kCos:
      v = q == 0 ? c : q == 1 ? negate(s) : q == 2 ? negate(c) : s;
      break;
    case Trig::kTan:
      v = (q & 1) == 0 ? div(s, c) : negate(div(c, s));
      bound = 0x1p-73;
      break;
  }
  return roundsTo(v, bound * std::fabs(v.hi), out);
}

}  // namespace

double sin(double x) {
  const double ax = std::fabs(x);
  if (std::isnan(x)) return x + x;
  if (ax < 0x1p-26) return x;                 // x - x^3/6 rounds to x
  if (ax == INFINITY) return x - x;           // invalid: default NaN
  double r;
  if (!trigFast(ax, Trig::kSin, &r)) r = slow::sin(ax);
  return x < 0 ? -r : r;
}

double cos(double x) {
  const double ax = std::fabs(x);
  if (std::isnan(x)) return x + x;
  if (ax < 0x1p-27) return 1.0;  // 1 - x^2/2 rounds to 1
  if (ax == INFINITY) return x - x;
  double r;
  if (!trigFast(ax, Trig::kCos, &r)) r = slow::cos(ax);
  return r;
}

double tan(double x) {
  const double ax = std::fabs(x);
  if (std::isnan(x)) return x + x;
  if (ax < 0x1p-28) return x;  // x + x^3/3 rounds to x
  if (ax == INFINITY) return x - x;
  double r;
  if (!trigFast(ax, Trig::kTan, &r)) r = slow::tan(ax);
  return x < 0 ? -r : r;
}

}  // namespace corvex::crmath
