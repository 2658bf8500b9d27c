// sin, cos and tan: fast paths and their special cases.
#include <cmath>
#include <cstdint>

#include "base/crmath/crmath.h"
#include "base/crmath/double_double.h"
#include "base/crmath/fast.h"
#include "base/crmath/slow.h"
#include "base/crmath/tables.h"

namespace corvex::crmath {

namespace {

// |x| = k pi/2 + r for |x| < 1.6e6 (k < 2^20) with pi/2 in four parts (33,
// 33, 33 and 53 bits): the first three products by k are exact, the fourth
// is off by 2^-133. Every |r| >= 2^-40 (smaller r go to the slow path) is
// then known to 2^-100 relative; |r| <= pi/4 + 2^-40.
bool reduce(double ax, DD* r, int* quadrant) {
  if (ax <= 0x1.921fb54442d18p-1) {  // below pi/4: k = 0
    *r = {ax, 0.0};
    *quadrant = 0;
    return true;
  }
  if (!(ax < 1.6e6)) return false;
  const double* p = tables::kPiOver2Parts;
  const double k = fast::nearestInteger(ax * 0x1.45f306dc9c883p-1);  // 2/pi
  const double s = ax - k * p[0];                                    // exact
  DD t = twoSum(s, -k * p[1]);
  t = add(t, -k * p[2]);
  t = fastTwoSum(t.hi, t.lo - k * p[3]);
  if (k != 0 && std::fabs(t.hi) < 0x1p-40) return false;
  *r = t;
  *quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
  return true;
}

// sin r or cos r (the one the quadrant needs) for |r| <= pi/4 + 2^-40: r = a + t with a = j/64 and
// |t| <= 1/128 (the difference r.hi - a is exact), then
// sin(a + t) = S + S cm + C st and cos(a + t) = C + C cm - S st with the
// table's S = sin a, C = cos a (2^-106), st = sin t, cm = cos t - 1.
// Bounds:
//   st = t + t^3 (-1/6 + ... + t^6/9!) (the tail in double: 3 ulps of
//     t^3/6, under 2^-67.6 relative to t), dropping t^11/11!;
//   cm = -t^2/2 (exact product) + t^4 (1/24 - ... + t^4/8!) (double:
//     2^-84 absolute), dropping t^10/10!;
//   the products with the table (exact leading products, the rest under
//     2^-100) and the sums: 2^-100; |sin(a + t)| >= 2^-7.1 for j >= 1,
//     cos(a + t) >= 0.7.
// Total under 2^-67.5 relative; the callers use 2^-66 (2^-65 for the
// quotient of tan).
DD sinOrCos(DD r, bool wantSin) {
  const double a = fast::nearestInteger(r.hi * 64);
  const double th = r.hi - a * 0x1p-6;  // exact
  const double tl = r.lo;
  const double u = th * th;
  const int j = static_cast<int>(std::fabs(a));
  DD st;
  if (wantSin || j != 0) {
    st = fastTwoSum(
        th, tl + (th * u) * (-0x1.5555555555555p-3 +
                             u * (0x1.1111111111111p-7 + u * (-0x1.a01a01a01a01ap-13 + u * 0x1.71de3a556c734p-19))));
    if (j == 0) return st;
  }
  const DD h = twoProd(th, th);
  const DD cm = fastTwoSum(
      -0.5 * h.hi,
      -0.5 * h.lo - th * tl +
          (u * u) * (0x1.5555555555555p-5 + u * (-0x1.6c16c16c16c17p-10 + u * (0x1.a01a01a01a01ap-16 +
                                                                              u * -0x1.27e4fb7789f5cp-22))));
  if (j == 0) {
    DD cs = fastTwoSum(1.0, cm.hi);
    cs.lo += cm.lo;
    return cs;
  }
  const tables::SinCosEntry& e = tables::kSinCos[j];
  const double sh = a < 0 ? -e.sinHi : e.sinHi;
  const double sl = a < 0 ? -e.sinLo : e.sinLo;
  const double ch = e.cosHi;
  const double cl = e.cosLo;
  if (wantSin) {  // S + C st + S cm
    const DD u1 = twoProd(ch, st.hi);
    const DD u2 = twoProd(sh, cm.hi);
    const DD s1 = twoSum(sh, u1.hi);
    const DD s2 = twoSum(s1.hi, u2.hi);
    const double lo = s1.lo + s2.lo + u1.lo + u2.lo + sl + ch * st.lo + cl * st.hi + sh * cm.lo + sl * cm.hi;
    return fastTwoSum(s2.hi, lo);
  }
  // C - S st + C cm
  const DD u1 = twoProd(-sh, st.hi);
  const DD u2 = twoProd(ch, cm.hi);
  const DD s1 = twoSum(ch, u1.hi);
  const DD s2 = twoSum(s1.hi, u2.hi);
  const double lo = s1.lo + s2.lo + u1.lo + u2.lo + cl - sh * st.lo - sl * st.hi + ch * cm.lo + cl * cm.hi;
  return fastTwoSum(s2.hi, lo);
}

// tan r for |r| <= pi/4 + 2^-40 as the quotient num/den: r = a + t as in
// sinCos, tan(a + t) = (T + tt) / (1 - T tt) with the table's T = tan a
// (2^-106) and tt = tan t = t + t^3 (1/3 + ... + 62 t^6/2835) (the tail in
// double: under 2^-67 relative to t), dropping 1382 t^11/155925. No
// cancellation: |T + tt| >= T/2 and 1 - T tt >= 0.99. The quotient's error
// adds 2^-100: the callers use 2^-65.
DD negate(DD v) { return {-v.hi, -v.lo}; }

// tan r (even quadrant) or -1 / tan r (odd): num/den or -den/num.
DD tanOrCot(DD r, bool odd) {
  const double a = fast::nearestInteger(r.hi * 64);
  const double th = r.hi - a * 0x1p-6;  // exact
  const double u = th * th;
  const DD tt = fastTwoSum(
      th, r.lo + (th * u) * (0x1.5555555555555p-2 +
                             u * (0x1.1111111111111p-3 + u * (0x1.ba1ba1ba1ba1cp-5 + u * 0x1.664f4882c10fap-6))));
  const int j = static_cast<int>(std::fabs(a));
  if (j == 0) return odd ? negate(div(DD{1.0, 0.0}, tt)) : tt;
  const double th2 = a < 0 ? -tables::kTan[j].hi : tables::kTan[j].hi;
  const double tl2 = a < 0 ? -tables::kTan[j].lo : tables::kTan[j].lo;
  const DD n = fastTwoSum(th2, tt.hi);  // |T| >= tan(1/64) > |tt|
  const DD num = fastTwoSum(n.hi, n.lo + (tl2 + tt.lo));
  const DD p = twoProd(th2, tt.hi);
  const DD d = fastTwoSum(1.0, -p.hi);
  const DD den = fastTwoSum(d.hi, d.lo - (p.lo + th2 * tt.lo + tl2 * tt.hi));
  return odd ? negate(div(den, num)) : div(num, den);
}

// The fast tan |x|, or false when the slow path must decide.
bool tanFast(double ax, double* out) {
  DD r;
  int q = 0;
  if (!reduce(ax, &r, &q)) return false;
  const DD v = tanOrCot(r, (q & 1) != 0);
  return roundsTo(v, 0x1p-65 * std::fabs(v.hi), out);
}

enum class Trig { kSin, kCos };

// The fast sin |x| or cos |x|, or false when the slow path must decide.
bool trigFast(double ax, Trig which, double* out) {
  DD r;
  int q = 0;
  if (!reduce(ax, &r, &q)) return false;
  // sin x: sin r, cos r, -sin r, -cos r by quadrant; cos x: cos r, -sin r,
  // -cos r, sin r.
  const bool wantSin = (which == Trig::kSin) == ((q & 1) == 0);
  DD v = sinOrCos(r, wantSin);
  const bool negative = which == Trig::kSin ? q >= 2 : q == 1 || q == 2;
  if (negative) v = negate(v);
  return roundsTo(v, 0x1p-66 * std::fabs(v.hi), out);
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
  if (!tanFast(ax, &r)) r = slow::tan(ax);
  return x < 0 ? -r : r;
}

}  // namespace corvex::crmath
