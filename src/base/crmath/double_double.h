#pragma once

// Double-double arithmetic: a value hi + lo with |lo| <= ulp(hi) / 2, for the
// fast paths. No fused multiply-add: products are split the classic way
// (exact in round-to-nearest for |a|, |b| below 2^995), so the results are
// the same on every IEEE 754 platform and compiler (with contraction off).

namespace corvex::crmath {

struct DD {
  double hi = 0, lo = 0;
};

// a + b exactly, any order of magnitude.
inline DD twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

// a + b exactly when |a| >= |b| (or a == 0).
inline DD fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

inline void split(double a, double* h, double* l) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  *h = c - (c - a);
  *l = a - *h;
}

// a * b exactly (barring underflow).
inline DD twoProd(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  split(a, &ah, &al);
  split(b, &bh, &bl);
  const double e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
  return {p, e};
}

// Sums and products with relative error below 2^-102 (the usual
// double-double bounds: add 2^-104 plus the lost low-order terms, mul 2^-103).
inline DD add(DD a, DD b) {
  const DD s = twoSum(a.hi, b.hi);
  const DD t = twoSum(a.lo, b.lo);
  DD r = fastTwoSum(s.hi, s.lo + t.hi);
  return fastTwoSum(r.hi, r.lo + t.lo);
}

inline DD add(DD a, double b) {
  const DD s = twoSum(a.hi, b);
  return fastTwoSum(s.hi, s.lo + a.lo);
}

inline DD mul(DD a, DD b) {
  const DD p = twoProd(a.hi, b.hi);
  return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DD mul(DD a, double b) {
  const DD p = twoProd(a.hi, b);
  return fastTwoSum(p.hi, p.lo + a.lo * b);
}

// One division: q = a.hi / b.hi to 2^-53, then the remainder a - q b
// (exact leading product) scaled by the same reciprocal.
inline DD div(DD a, DD b) {
  const double y = 1.0 / b.hi;
  const double q = a.hi * y;
  const DD qb = mul(b, q);
  const double r = ((a.hi - qb.hi) - qb.lo) + a.lo;
  return fastTwoSum(q, r * y);
}

// The correctly rounded double of a value known to lie within err of
// v.hi + v.lo (err >= 2^-100 |v.hi|, so that the two bounds below round
// outward despite their own rounding): true when both ends round alike.
// Rounding is monotonic, so every value in between rounds the same way.
inline bool roundsTo(DD v, double err, double* out) {
  const double a = v.hi + (v.lo - err);
  const double b = v.hi + (v.lo + err);
  if (a != b) return false;
  *out = a;
  return true;
}

}  // namespace corvex::crmath
