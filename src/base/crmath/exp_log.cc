// exp, expm1, log and log1p: fast paths and their special cases.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/crmath/crmath.h"
#include "base/crmath/fast.h"
#include "base/crmath/slow.h"
#include "base/crmath/tables.h"

namespace corvex::crmath {

namespace fast {

double twoTo(int m) {
  const uint64_t bits = static_cast<uint64_t>(m + 1023) << 52;
  double r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}

// exp(r) - 1 for the small-argument expm1, relative to its result:
// r + r^2/2 (double-double) + r^3 (1/6 + r/24 + ... + r^4/5040) (double: 4
// ulps of r^3/6, r^2 2^-53 <= 2^-70 relative to r), dropping r^8/8!.
DD expm1Poly(DD r) {
  const double rh = r.hi;
  const DD r2 = twoProd(rh, rh);
  const DD q = {0.5 * r2.hi, 0.5 * r2.lo + rh * r.lo};
  const double tail =
      (rh * r2.hi) * (0x1.5555555555555p-3 +
                      rh * (0x1.5555555555555p-5 +
                            rh * (0x1.1111111111111p-7 + rh * (0x1.6c16c16c16c17p-10 + rh * 0x1.a01a01a01a01ap-13))));
  return add(add(r, q), tail);
}

// x = k ln2/128 + r with |r| <= ln2/256 (plus 2^-40), k = 128 m + j:
// exp(x) = 2^m 2^(j/128) exp(r). Bounds, relative to the result:
//   reduction: k ln2/128 in three parts, k < 2^18: the first two products are
//     exact, the third and the sum with x.lo are off by under 2^-96, and r is
//     renormalized (|r.lo| <= ulp(r.hi)/2);
//   exp(r) - 1 = r + q, q = r^2 (1/2 + r/6 + ... + r^4/720) + r.hi r.lo in
//     double: q <= 2^-18, off by 4 of its ulps (2^-69.4), dropping r^7/7!
//     (2^-71.8) and the sum's rounding (2^-71);
//   the table entry (2^-106) and the product with it (2^-100).
// Total under 2^-68.5; the callers use 2^-67.
ScaledDD expCore(DD x) {
  const double* c = tables::kLn2Over128Parts;
  const double k = nearestInteger(x.hi * 0x1.71547652b82fep+7);  // 128 / ln 2
  const double s = x.hi - k * c[0];                              // exact
  const DD r0 = twoSum(s, -k * c[1]);                            // k c[1] exact
  // x.lo (up to 2^-43 for pow) joins before the polynomial: its cross terms
  // with r.hi would not fit the bound otherwise.
  const DD r = twoSum(r0.hi, r0.lo + (x.lo - k * c[2]));
  const double rh = r.hi;
  const double rl = r.lo;
  const double q =
      (rh * rh) * (0.5 + rh * (0x1.5555555555555p-3 +
                               rh * (0x1.5555555555555p-5 + rh * (0x1.1111111111111p-7 + rh * 0x1.6c16c16c16c17p-10)))) +
      rh * rl;
  const DD p = fastTwoSum(rh, rl + q);
  const auto ki = static_cast<int64_t>(k);
  const int j = static_cast<int>(ki & 127);
  const int m = static_cast<int>((ki - j) / 128);
  const tables::Pair& t = tables::kExp2[j];
  // t (1 + p) = t.hi + t.hi p + t.lo (1 + p)
  const DD tp = twoProd(t.hi, p.hi);
  const DD v = fastTwoSum(t.hi, tp.hi);
  return {fastTwoSum(v.hi, v.lo + (tp.lo + (t.hi * p.lo + t.lo * (1.0 + p.hi)))), m};
}

// m 2^e = x (m in [1, 2)), table entry i from the 7 leading fraction bits:
// log x = e ln 2 + L_i + log1p(z), z = m c_i - 1 exact with |z| <= 2^-7 (the
// entries at both ends use c = 1 and 1/2, so z is m - 1 or m/2 - 1 there and
// log x keeps its relative accuracy next to 1). Bounds:
//   log1p(z) = z - z^2/2 + z^3/3 - z^4/4 (double-double, 2^-100 relative) +
//     z^5 (1/5 - z/6 + ... + z^8/13) (double: under 4 ulps of z^5/5, so
//     2^-80 relative to z) dropping z^14/14 (2^-101 relative);
//   e ln 2 in two parts (the first product exact): 2^-87 absolute, with
//     |log x| >= 0.34 whenever e != 0; L_i: 2^-106 relative, |L_i| >= 2^-8
//     whenever i != 0;
//   four double-double sums: 2^-100.
// Total under 2^-78; the callers use 2^-75.
LogReduced logReduce(double x) {
  int e = 0;
  if (x < 0x1p-1022) {
    x *= 0x1p54;  // subnormal: exact
    e = -54;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  e += static_cast<int>(bits >> 52) - 1023;
  const uint64_t mbits = (bits & ((1ull << 52) - 1)) | (1023ull << 52);
  double m;
  std::memcpy(&m, &mbits, sizeof m);
  const int i = static_cast<int>((bits >> 45) & 127);
  if (i >= 53) ++e;
  const tables::LogEntry& entry = tables::kLog[i];
  const DD p = twoProd(m, entry.c);                                // exact: 53 by 10 bits
  return {twoSum(p.hi - 1.0, p.lo), static_cast<double>(e), &entry};  // p.hi - 1 exact
}

DD logCore(double x) {
  const LogReduced r = logReduce(x);
  const tables::LogEntry& entry = *r.entry;
  const double ed = r.e;
  DD acc = twoSum(ed * tables::kLn2Parts[0], entry.hi);
  acc = add(acc, log1pPoly(r.z));
  return add(acc, entry.lo + ed * tables::kLn2Parts[1]);
}

DD log1pPoly(DD z) {
  const DD z2 = mul(z, z);
  const DD z3 = mul(z2, z);
  const DD z4 = mul(z2, z2);
  const double zh = z.hi;
  const double poly =
      0x1.999999999999ap-3 +
      zh * (-0x1.5555555555555p-3 +
            zh * (0x1.2492492492492p-3 +
                  zh * (-0x1p-3 + zh * (0x1.c71c71c71c71cp-4 +
                                        zh * (-0x1.999999999999ap-4 +
                                              zh * (0x1.745d1745d1746p-4 +
                                                    zh * (-0x1.5555555555555p-4 + zh * 0x1.3b13b13b13b14p-4)))))));
  DD s = add(z, DD{-0.5 * z2.hi, -0.5 * z2.lo});
  s = add(s, mul(z3, DD{0x1.5555555555555p-2, 0x1.5555555555555p-56}));
  s = add(s, DD{-0.25 * z4.hi, -0.25 * z4.lo});
  return add(s, (z4.hi * zh) * poly);
}

}  // namespace fast

namespace {

constexpr double kExpError = 0x1p-67;

// log(1 + z) for |z| <= 2^-7 given exactly as z.hi + z.lo, to 2^-67.5
// relative: z - z^2/2 (exact product) + z^3 (1/3 - z/4 + ... + z^8/11)
// (double: 3 ulps of z^3/3, z^2 2^-53 relative to z), dropping z^12/12.
DD log1pLean(DD z) {
  const double zh = z.hi;
  const DD h = twoProd(zh, zh);
  const double t =
      (zh * h.hi) *
      (0x1.5555555555555p-2 +
       zh * (-0x1p-2 +
             zh * (0x1.999999999999ap-3 +
                   zh * (-0x1.5555555555555p-3 +
                         zh * (0x1.2492492492492p-3 +
                               zh * (-0x1p-3 + zh * (0x1.c71c71c71c71cp-4 +
                                                     zh * (-0x1.999999999999ap-4 + zh * 0x1.745d1745d1746p-4))))))));
  const DD s = fastTwoSum(zh, -0.5 * h.hi);  // |zh| >= zh^2 / 2
  return fastTwoSum(s.hi, s.lo + (z.lo - (0.5 * h.lo + zh * z.lo) + t));
}

// log x as logCore reduces it (e ln 2 + L_i + log1p(z)), with the lean
// log1p: 2^-67.5 relative next to 1 (e = 0, L = 0), otherwise |log x| >=
// 2^-8 with absolute errors under 2^-80. The callers use 2^-66.
DD logLean(double x) {
  const fast::LogReduced r = fast::logReduce(x);
  const DD l = log1pLean(r.z);
  const DD a = twoSum(r.e * tables::kLn2Parts[0], r.entry->hi);
  const DD b = twoSum(a.hi, l.hi);
  return fastTwoSum(b.hi, b.lo + (a.lo + l.lo + (r.entry->lo + r.e * tables::kLn2Parts[1])));
}

constexpr double kLogError = 0x1p-66;

}  // namespace

double exp(double x) {
  if (!(std::fabs(x) < 0x1p-54)) {
    if (std::isnan(x)) return x + x;
    if (x > 709.79) return x == INFINITY ? x : INFINITY;
    if (x < -745.2) return 0.0;
    if (x < -707 || x > 709.78) return slow::exp(x);  // subnormal or near overflow
  } else {
    return 1.0 + x;  // rounds to 1
  }
  const fast::ScaledDD e = fast::expCore({x, 0.0});
  double r;
  if (roundsTo(e.v, kExpError * e.v.hi, &r)) return r * fast::twoTo(e.m);
  return slow::exp(x);
}

double expm1(double x) {
  if (std::isnan(x)) return x + x;
  if (std::fabs(x) < 0x1p-55) return x;  // x + x^2/2 rounds to x
  if (x > 709.78) return x > 709.79 ? INFINITY : slow::expm1(x);
  if (x < -40) return -1.0;  // exp(x) < 2^-57: -1 + exp(x) rounds to -1
  double r;
  if (std::fabs(x) < 0x1.62e42fefa39efp-9) {
    // k = 0: expm1(x) = p(x) directly; the polynomial's double part is off by
    // under 4 ulps of x^3/6, x^2 2^-53 <= 2^-70 relative to x.
    const DD p = fast::expm1Poly({x, 0.0});
    if (roundsTo(p, 0x1p-69 * std::fabs(p.hi), &r)) return r;
    return slow::expm1(x);
  }
  const fast::ScaledDD e = fast::expCore({x, 0.0});
  DD v;
  // The error of v (2^-67 v) stays absolute through the subtraction: relative
  // to the result it grows by v / |v - 2^-m| (at most 370, for |x| just
  // above ln2/256).
  if (e.m >= 1) {  // 2^m (v - 2^-m)
    v = add(e.v, -fast::twoTo(-e.m));
    if (roundsTo(v, kExpError * e.v.hi, &r)) return r * fast::twoTo(e.m);
  } else {  // v 2^m - 1, m <= 0: v 2^m is exact (m >= -58)
    const double s = fast::twoTo(e.m);
    v = add(DD{e.v.hi * s, e.v.lo * s}, -1.0);
    if (roundsTo(v, kExpError * (e.v.hi * s), &r)) return r;
  }
  return slow::expm1(x);
}

double log(double x) {
  if (!(x > 0) || x == INFINITY) {
    if (std::isnan(x)) return x + x;
    if (x == 0) return -1.0 / std::fabs(x);  // -inf, dividing by zero
    if (x < 0) return (x - x) / (x - x);       // invalid: default NaN (also -inf)
    return x;                                  // +inf
  }
  if (x == 1) return 0.0;
  const DD l = logLean(x);
  double r;
  if (roundsTo(l, kLogError * std::fabs(l.hi), &r)) return r;
  return slow::log(x);
}

double log1p(double x) {
  if (std::isnan(x)) return x + x;
  if (std::fabs(x) < 0x1p-55) return x;  // x - x^2/2 rounds to x
  if (!(x > -1) || x == INFINITY) {
    if (x == INFINITY) return x;
    if (x == -1) return -1.0 / (x + 1.0);  // -inf, dividing by zero
    return (x - x) / (x - x);              // invalid
  }
  DD l;
  if (std::fabs(x) < 0x1p-8) {
    l = log1pLean({x, 0.0});
  } else {
    // 1 + x = s.hi + s.lo exactly: log(s.hi) + log1p(s.lo / s.hi), the second
    // term below 2^-53 with its square (2^-107) dropped and its quotient off by
    // 2^-106: under 2^-97 relative to |log1p(x)| >= 2^-8.1.
    const DD s = twoSum(1.0, x);
    l = add(logLean(s.hi), s.lo / s.hi);
  }
  double r;
  if (roundsTo(l, kLogError * std::fabs(l.hi), &r)) return r;
  return slow::log1p(x);
}

}  // namespace corvex::crmath
