#include "base/crmath/slow.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/crmath/fixed.h"
#include "base/crmath/pow_exact.h"
#include "base/crmath/tables.h"

namespace corvex::crmath::slow {

namespace {

// 128 fraction bits decide all but about 2^-50 of the cases the fast paths
// leave (those lie within 2^-65 of a rounding boundary; the error bounds here
// are a few hundred ulps). Every argument these functions take has no bit
// below 2^-107, so at every tier it converts to fixed point exactly.
constexpr int kLimbTiers[] = {5, 10, 18, kMaxLimbs};  // 128, 288, 544, 1056 bits
constexpr double kLn2 = 0.6931471805599453;

Fixed ln2(int n) { return fixedFraction(n, tables::kLn2, tables::kConstantWords); }
Fixed piOver4(int n) { return fixedFraction(n, tables::kPiOver4, tables::kConstantWords); }

// exp(r) for |r| <= 0.36 by its Taylor series. Each term t_j = t_(j-1) r / j
// carries under 3.2 ulps of error (the old error shrinks by |r| / j <= 0.36,
// two truncations add 2); the sum of J terms and the dropped tail stay
// below 4 J + 10 ulps.
Fixed expSeries(const Fixed& r, double* err) {
  const int n = r.n;
  Fixed sum = fixedInt(n, 1);
  Fixed t = sum;
  int j = 1;
  for (;; ++j) {
    t = fixedDivInt(fixedMul(t, r), static_cast<uint32_t>(j));
    if (fixedIsZero(t)) break;
    sum = fixedAdd(sum, t);
  }
  *err = 4.0 * j + 10;
  return sum;
}

// exp(y) = m 2^k for a fixed-point y (|y| < 800) known to within errY ulps.
Approx expOf(const Fixed& y, double errY) {
  const int n = y.n;
  const double k = std::round(fixedApprox(y) / kLn2);
  // r = y - k ln 2: ln 2 is truncated (under 1 ulp), so k ln 2 is off by
  // under |k| ulps; |r| <= ln 2 / 2 + 2^-40.
  const Fixed r = fixedSub(y, fixedMulInt(ln2(n), static_cast<int64_t>(k)));
  const double errR = errY + std::fabs(k) + 1;
  double errS = 0;
  Approx a;
  a.m = expSeries(r, &errS);
  a.scale = static_cast<int>(k);
  a.err = errS + 1.5 * errR;  // exp(r) < 1.5: the error of r moves it by at most 1.5x
  return a;
}

// sum over j >= 0 of u^j / (2j + 1), 0 <= u <= 0.04: under 3 ulps per term
// (powers and their quotients truncated, the old error shrinking by u) plus
// 0.4 times the error of u.
Fixed atanhSeries(const Fixed& u, double errU, double* err) {
  const int n = u.n;
  Fixed sum = fixedInt(n, 1);
  Fixed p = sum;
  int j = 1;
  for (;; ++j) {
    p = fixedMul(p, u);
    const Fixed t = fixedDivInt(p, static_cast<uint32_t>(2 * j + 1));
    if (fixedIsZero(t)) break;
    sum = fixedAdd(sum, t);
  }
  *err = 3.0 * j + 6 + 0.4 * errU;
  return sum;
}

// log(1 + y) for 2^-55 <= |y| <= 0.42, relative to y: 2 y w T(u) with
// w = 1 / (2 + y), u = (y w)^2 (|y w| <= 0.18).
Approx log1pSmall(int n, double y) {
  const Fixed fy = fixedFromDouble(n, y);  // exact: y has no bit below 2^-107
  const Fixed w = fixedReciprocal(fixedAdd(fixedInt(n, 2), fy));  // 4 ulps
  const Fixed z = fixedMul(fy, w);                                  // 0.42*4 + 1
  const Fixed u = fixedMul(z, z);                                   // 2*0.18*2.7 + 1
  double errT = 0;
  const Fixed t = atanhSeries(u, 2.0, &errT);
  const Fixed m = fixedMul(fixedMulInt(w, 2), t);  // 2 w in [0.82, 1.42], T < 1.02
  const double errM = 2 * 4 * 1.02 + 1.42 * errT + 1;
  int e = 0;
  const Fixed my = fixedMantissa(n, y, &e);
  Approx a;
  a.m = fixedMul(m, my);
  a.scale = e;
  a.err = errM + 1;
  return a;
}

// e ln 2 + log(m) for 0.7 <= m <= 1.42 given exactly (|result| >= 0.34
// whenever e != 0): log(m) = 2 z T(z^2), z = (m - 1) / (m + 1).
Approx logOfMantissa(const Fixed& m, int e) {
  const int n = m.n;
  const Fixed one = fixedInt(n, 1);
  const Fixed w = fixedReciprocal(fixedAdd(m, one));  // 4 ulps
  const Fixed z = fixedMul(fixedSub(m, one), w);      // |m - 1| * 4 + 1 <= 2.7
  const Fixed u = fixedMul(z, z);
  double errT = 0;
  const Fixed t = atanhSeries(u, 2.0, &errT);
  const Fixed lm = fixedMulInt(fixedMul(z, t), 2);    // 2 (2.7 * 1.02 + 0.18 errT + 1)
  Approx a;
  a.m = fixedAdd(lm, fixedMulInt(ln2(n), e));
  a.err = 2 * (2.7 * 1.02 + 0.18 * errT + 1) + std::abs(e) + 1;
  return a;
}

// log(x), x > 0 finite.
Approx logOf(int n, double x) {
  int e = 0;
  double f = std::frexp(x, &e);  // x = f 2^e, f in [0.5, 1)
  if (f < 0.7071067811865476) {
    f *= 2;
    --e;
  }
  if (e == 0) return log1pSmall(n, x - 1);  // x in [0.707, 1.42]: x - 1 exact
  return logOfMantissa(fixedFromDouble(n, f), e);
}

// log(1 + y), y > -1, y != 0.
Approx log1pOf(int n, double y) {
  if (y >= -0.3 && y <= 0.42) return log1pSmall(n, y);
  if (y <= -0.5) return logOf(n, 1 + y);  // 1 + y exact
  // 1 + y = m 2^e with m in [0.7, 1.42]; m = 2^-e + y 2^-e, both exact in
  // fixed point (2^-e dropped, under 1 ulp, when e is beyond the precision).
  int e = 0;
  const double f = std::frexp(1 + y, &e);
  if (f < 0.7071067811865476) --e;
  Fixed m = fixedFromDouble(n, std::ldexp(y, -e));
  if (e < 32 * (n - 1)) m = fixedAdd(m, fixedScale(fixedInt(n, 1), -e));
  Approx a = logOfMantissa(m, e);
  a.err += 1.5;  // the dropped 2^-e moves log(m) by at most 1.5 ulps
  return a;
}

// The reduced argument of sin, cos and tan: |x| = k pi/2 + r, r = m 2^scale,
// 0.39 <= |m| < 1 (or r = 0 for x = 0).
struct Reduced {
  int quadrant = 0;  // k mod 4
  Approx r;
};

// Clears the bits at and above `from` of the little-endian limbs a[0..n).
void clearFrom(uint32_t* a, int n, int from) {
  for (int i = 0; i < n; ++i) {
    if (32 * i >= from) {
      a[i] = 0;
    } else if (32 * (i + 1) > from) {
      a[i] &= (1u << (from - 32 * i)) - 1u;
    }
  }
}

Reduced reduce(int n, double ax) {
  const int f = 32 * (n - 1);
  Reduced red;
  if (ax < 0x1p-30) {  // k = 0, r = x exactly
    red.r.m = fixedMantissa(n, ax, &red.r.scale);
    return red;
  }
  // x = mx 2^e; x 2/pi = sum over 2/pi words of mx * word * 2^(e - 32(w+1)).
  // Words with 32(w+1) <= e - 2 give multiples of 4 and are skipped; the
  // product of mx with the next `words` words holds x 2/pi mod 4 with `frac`
  // bits below the point, off by under 2^(53 - frac) for the words left out.
  int e = 0;
  const double fm = std::frexp(ax, &e);
  const auto mx = static_cast<uint64_t>(std::ldexp(fm, 53));
  e -= 53;
  const int w0 = e >= 2 ? (e - 2) / 32 : 0;
  const int words = (f + 128 + 53 + 33 + 31) / 32;
  const int frac = 32 * (w0 + words) - e;
  constexpr int kProdLimbs = 2 * kMaxLimbs + 8;
  uint32_t prod[kProdLimbs] = {};  // little endian, words + 2 limbs
  const uint32_t mlo = static_cast<uint32_t>(mx);
  const uint32_t mhi = static_cast<uint32_t>(mx >> 32);
  for (int i = 0; i < words; ++i) {
    const uint64_t wv = tables::kTwoOverPi[w0 + i];
    const int pos = words - 1 - i;  // limb index of this word
    uint64_t t = wv * mlo + prod[pos];
    prod[pos] = static_cast<uint32_t>(t);
    uint64_t carry = t >> 32;
    t = wv * mhi + prod[pos + 1] + carry;
    prod[pos + 1] = static_cast<uint32_t>(t);
    carry = t >> 32;
    for (int k = pos + 2; carry != 0 && k < kProdLimbs; ++k) {
      t = static_cast<uint64_t>(prod[k]) + carry;
      prod[k] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  const int limbs = words + 2;
  auto bit = [&](int p) { return p >= 0 && p < 32 * limbs && ((prod[p / 32] >> (p % 32)) & 1u) != 0; };
  int k = (bit(frac) ? 1 : 0) + (bit(frac + 1) ? 2 : 0);
  const bool upper = bit(frac - 1);  // fraction >= 1/2: r = (fraction - 1) pi/2
  // |fraction| as a magnitude below 2^frac.
  uint32_t mag[kProdLimbs] = {};
  std::memcpy(mag, prod, sizeof(uint32_t) * static_cast<size_t>(limbs));
  clearFrom(mag, limbs, frac);
  if (upper) {
    k = (k + 1) & 3;
    uint64_t borrow = 0;  // mag = 2^frac - mag
    for (int i = 0; i < limbs; ++i) {
      const uint64_t v = 0 - static_cast<uint64_t>(mag[i]) - borrow;
      mag[i] = static_cast<uint32_t>(v);
      borrow = (v >> 32) != 0 ? 1 : 0;
    }
    clearFrom(mag, limbs, frac);
  }
  int top = -1;  // the highest set bit (all are below frac)
  for (int i = limbs - 1; i >= 0 && top < 0; --i) {
    for (int b = 31; b >= 0 && mag[i] != 0; --b) {
      if ((mag[i] >> b) & 1u) {
        top = 32 * i + b;
        break;
      }
    }
  }
  red.quadrant = k;
  if (top < 0) {  // cannot happen for a double (pi/2 is irrational)
    red.r.m = fixedZero(n);
    red.r.err = 1e30;
    return red;
  }
  // m = |fraction| 2^(frac - top - 1) in [0.5, 1): bit top goes to bit F - 1.
  Fixed rm = fixedZero(n);
  for (int i = 0; i < n - 1; ++i) rm.w[i] = magBits32(mag, limbs, 32 * i + top + 1 - f);
  // r = fraction * pi/2 = (m pi/4) 2^(top + 2 - frac).
  red.r.m = fixedMul(rm, piOver4(n));
  if (upper) red.r.m = fixedNeg(red.r.m);
  red.r.scale = top + 2 - frac;
  // m: 1 ulp dropped, plus the left-out words of 2/pi (2^(52 - top + F) ulps);
  // then pi/4 truncated and the product: 2 more.
  red.r.err = 3 + std::ldexp(1.0, 52 - top + f);
  return red;
}

struct SinCos {
  Approx s, c;  // sin r = s (s.scale = r's scale), cos r = c
};

// sin r = r S(r^2), cos r = C(r^2) by their Taylor series (r^2 <= 0.62: each
// term's error stays under 1.5 ulps, the sum of K terms and tail under
// 2 K + 6 ulps, plus the error of r^2 times the slope, at most 1/2).
SinCos sinCos(const Reduced& red) {
  const Fixed& rm = red.r.m;
  const int n = rm.n;
  const Fixed u = fixedScale(fixedMul(rm, rm), 2 * red.r.scale);  // scale <= 0
  const double errU = 2 * red.r.err + 2;
  Fixed s = fixedInt(n, 1);
  Fixed c = fixedInt(n, 1);
  Fixed ts = s;
  Fixed tc = c;
  int terms = 0;
  for (uint32_t k = 1;; ++k) {
    tc = fixedDivInt(fixedMul(tc, u), (2 * k - 1) * (2 * k));
    ts = fixedDivInt(fixedMul(ts, u), (2 * k) * (2 * k + 1));
    if (fixedIsZero(tc) && fixedIsZero(ts)) {
      terms = static_cast<int>(k);
      break;
    }
    if (k % 2 == 1) {
      s = fixedSub(s, ts);
      c = fixedSub(c, tc);
    } else {
      s = fixedAdd(s, ts);
      c = fixedAdd(c, tc);
    }
  }
  const double errSeries = 2.0 * terms + 6 + 0.5 * errU;
  SinCos sc;
  sc.s.m = fixedMul(rm, s);  // |rm| < 1, S in [0.9, 1]
  sc.s.scale = red.r.scale;
  sc.s.err = errSeries + red.r.err + 1;
  sc.c.m = c;
  sc.c.err = errSeries;
  return sc;
}

Approx negate(Approx a) {
  a.m = fixedNeg(a.m);
  return a;
}

// a / b, both with |m| in [0.35, 1.01].
Approx divide(const Approx& a, const Approx& b) {
  const bool neg = fixedIsNegative(b.m);
  const Fixed inv = fixedReciprocal(fixedAbs(b.m));  // 4 ulps, in [0.99, 2.9]
  Approx q;
  q.m = fixedMul(a.m, inv);
  if (neg) q.m = fixedNeg(q.m);
  // Relative errors add: a.err / 0.35 + (b.err / 0.35 + 4 / 0.99), on |q| <= 2.9.
  q.err = 2.9 * (a.err / 0.35 + b.err / 0.35 + 4.1) + 1;
  q.scale = a.scale - b.scale;
  return q;
}

enum class Trig { kSin, kCos, kTan };

Approx trigOf(int n, double ax, Trig which) {
  const Reduced red = reduce(n, ax);
  const SinCos sc = sinCos(red);
  const int q = red.quadrant;
  switch (which) {
    case Trig::kSin:
      return q == 0 ? sc.s : q == 1 ? sc.c : q == 2 ? negate(sc.s) : negate(sc.c);
    case Trig::kCos:
      return q == 0 ? sc.c : q == 1 ? negate(sc.s) : q == 2 ? negate(sc.c) : sc.s;
    case Trig::kTan:
      break;
  }
  return (q & 1) == 0 ? divide(sc.s, sc.c) : negate(divide(sc.c, sc.s));
}

template <typename F>
double evaluate(F&& approx) {
  double r = 0;
  for (int n : kLimbTiers) {
    if (fixedDecide(approx(n), &r)) return r;
  }
  double lo = 0, hi = 0;  // beyond 1056 bits: no double needs this
  fixedBounds(approx(kMaxLimbs), &lo, &hi);
  return lo;
}

}  // namespace

double exp(double x) {
  if (x > 709.79) return INFINITY;
  if (x < -745.2) return 0.0;
  if (std::fabs(x) < 0x1p-54) return 1.0;
  return evaluate([x](int n) { return expOf(fixedFromDouble(n, x), 0); });
}

double expm1(double x) {
  if (x > 709.79) return INFINITY;
  if (x < -40) return -1.0;
  if (std::fabs(x) < 0x1p-55) return x;
  if (std::fabs(x) < 0.5) {
    // x sum over j >= 0 of x^j / (j + 1)!, the sum relative to 1.
    return evaluate([x](int n) {
      const Fixed fx = fixedFromDouble(n, x);
      Fixed sum = fixedInt(n, 1);
      Fixed t = sum;
      int j = 1;
      for (;; ++j) {
        t = fixedDivInt(fixedMul(t, fx), static_cast<uint32_t>(j + 1));
        if (fixedIsZero(t)) break;
        sum = fixedAdd(sum, t);
      }
      int e = 0;
      Approx a;
      a.m = fixedMul(sum, fixedMantissa(n, x, &e));
      a.scale = e;
      a.err = 4.0 * j + 12;
      return a;
    });
  }
  return evaluate([x](int n) {
    Approx a = expOf(fixedFromDouble(n, x), 0);
    const int k = a.scale;
    if (k >= 1) {  // (m - 2^-k) 2^k
      if (k < 32 * (n - 1)) a.m = fixedSub(a.m, fixedScale(fixedInt(n, 1), -k));
      a.err += 1;
    } else {  // m 2^k - 1, |result| >= 0.39
      a.m = fixedSub(fixedScale(a.m, k), fixedInt(n, 1));
      a.scale = 0;
      a.err += 1;
    }
    return a;
  });
}

double log(double x) {
  return evaluate([x](int n) { return logOf(n, x); });
}

double log1p(double x) {
  if (std::fabs(x) < 0x1p-55) return x;
  return evaluate([x](int n) { return log1pOf(n, x); });
}

double sin(double x) {
  const double r = evaluate([x](int n) { return trigOf(n, std::fabs(x), Trig::kSin); });
  return x < 0 ? -r : r;
}

double cos(double x) {
  return evaluate([x](int n) { return trigOf(n, std::fabs(x), Trig::kCos); });
}

double tan(double x) {
  const double r = evaluate([x](int n) { return trigOf(n, std::fabs(x), Trig::kTan); });
  return x < 0 ? -r : r;
}

double pow(double x, double y) {
  // y log x: with log x = m 2^s (m relative to log x: |m| >= 0.34) and
  // y = my 2^ey, the product m my 2^(s + ey) goes to absolute fixed point.
  auto approx = [x, y](int n) {
    const Approx l = logOf(n, x);
    int ey = 0;
    const Fixed my = fixedMantissa(n, y, &ey);
    const Fixed p = fixedMul(l.m, my);
    const int s = l.scale + ey;
    const double estimate = std::ldexp(fixedApprox(p), s);
    Approx a;
    if (estimate > 760 || estimate < -760) {  // far beyond over/underflow
      a.m = fixedInt(n, 1);
      a.scale = estimate > 0 ? 2000 : -2000;
      return a;
    }
    const Fixed yl = fixedScale(p, s);
    const double errY = (l.err + 1) * std::ldexp(1.0, s) + 1;
    return expOf(yl, errY);
  };
  double r = 0;
  bool first = true;
  for (int n : kLimbTiers) {
    const Approx a = approx(n);
    if (fixedDecide(a, &r)) return r;
    if (first) {
      // Undecided: the value may be exactly the midpoint between the two
      // candidates, which no precision decides.
      first = false;
      double lo = 0, hi = 0;
      fixedBounds(a, &lo, &hi);
      double tie = 0;
      if (powIsMidpoint(x, y, lo, hi, &tie)) return tie;
    }
  }
  double lo = 0, hi = 0;
  fixedBounds(approx(kMaxLimbs), &lo, &hi);
  return lo;
}

}  // namespace corvex::crmath::slow
