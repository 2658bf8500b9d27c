/*
 * Signed fixed-point arithmetic on little-endian arrays of 32-bit limbs in two's complement: the
 * top limb is the integer part, the n - 1 below it the fraction, so one ulp is 2^-(32 (n - 1)).
 * Addition works on the limbs as they stand; products, quotients and shifts work on magnitudes and
 * then restore the sign, so they truncate toward zero. Operands of a binary operation must share
 * one n, since the first sets the loop length. fixedDecide yields a double only when both ends of
 * the error interval round to it.
 */
#include "base/crmath/fixed.h"

#include <cmath>
#include <cstring>

namespace corvex::crmath {

namespace {

constexpr int kBits = 32;

// Magnitude helpers on little-endian limb arrays.
bool magIsZero(const uint32_t* a, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != 0) return false;
  }
  return true;
}

int magTopBit(const uint32_t* a, int n) {  // -1 for zero
  for (int i = n - 1; i >= 0; --i) {
    if (a[i] != 0) {
      int b = 31;
      while (((a[i] >> b) & 1u) == 0) --b;
      return i * kBits + b;
    }
  }
  return -1;
}

// Positions outside the array read as 0, so fixedRound may ask for the bit just below limb 0.
bool magBit(const uint32_t* a, int n, int pos) {
  if (pos < 0 || pos >= n * kBits) return false;
  return ((a[pos / kBits] >> (pos % kBits)) & 1u) != 0;
}

bool magAnyBelow(const uint32_t* a, int n, int pos) {  // any bit at index < pos
  if (pos <= 0) return false;
  // With pos clamped to n * 32, full is n and rest is 0, so the test of rest below keeps a[n] from
  // being read.
  if (pos > n * kBits) pos = n * kBits;
  const int full = pos / kBits;
  for (int i = 0; i < full; ++i) {
    if (a[i] != 0) return true;
  }
  const int rest = pos % kBits;
  return rest != 0 && (a[full] & ((1u << rest) - 1u)) != 0;
}

// Bits [pos, pos + 64) of a as an integer (pos may be negative).
uint64_t magBits64(const uint32_t* a, int n, int pos) {
  return magBits32(a, n, pos) | (static_cast<uint64_t>(magBits32(a, n, pos + 32)) << 32);
}

}  // namespace

// Joins two neighbouring limbs and shifts the pair. Limbs outside the array count as zero, which
// lets fixedFromDouble and fixedScale use this as their shift in either direction.
uint32_t magBits32(const uint32_t* a, int n, int pos) {
  // Division truncates toward zero, so negative positions need their own floor: pos = -5 gives q =
  // -1 and b = 27, and the result is a[0] << 5.
  const int q = pos >= 0 ? pos / kBits : -((kBits - 1 - pos) / kBits);  // floor
  const int b = pos - kBits * q;                                        // 0 to 31
  const uint64_t lo = q >= 0 && q < n ? a[q] : 0;
  const uint64_t hi = q + 1 >= 0 && q + 1 < n ? a[q + 1] : 0;
  return static_cast<uint32_t>((lo | (hi << kBits)) >> b);
}

Fixed fixedZero(int n) {
  Fixed f;
  f.n = n;
  return f;
}

bool fixedIsNegative(const Fixed& a) { return (a.w[a.n - 1] >> 31) != 0; }
bool fixedIsZero(const Fixed& a) { return magIsZero(a.w, a.n); }

Fixed fixedNeg(const Fixed& a) {
  Fixed r = fixedZero(a.n);
  // Negation is inversion plus one; this initial carry is the one.
  uint64_t carry = 1;
  for (int i = 0; i < a.n; ++i) {
    const uint64_t v = static_cast<uint64_t>(~a.w[i]) + carry;
    r.w[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  return r;
}

Fixed fixedAbs(const Fixed& a) { return fixedIsNegative(a) ? fixedNeg(a) : a; }

// The carry out of the top limb is dropped, so sums must stay within [-2^31, 2^31).
Fixed fixedAdd(const Fixed& a, const Fixed& b) {
  Fixed r = fixedZero(a.n);
  uint64_t carry = 0;
  for (int i = 0; i < a.n; ++i) {
    const uint64_t v = static_cast<uint64_t>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  return r;
}

Fixed fixedSub(const Fixed& a, const Fixed& b) { return fixedAdd(a, fixedNeg(b)); }

// Needs |v| < 2^31: the magnitude goes into the top limb alone, whose highest bit is the sign.
Fixed fixedInt(int n, int64_t v) {
  Fixed r = fixedZero(n);
  r.w[n - 1] = static_cast<uint32_t>(v < 0 ? -v : v);
  return v < 0 ? fixedNeg(r) : r;
}

Fixed fixedFromDouble(int n, double x) {
  Fixed r = fixedZero(n);
  if (x == 0) return r;
  int e = 0;
  const double m = std::frexp(std::fabs(x), &e);  // |x| = m 2^e, exact
  const auto mant = static_cast<uint64_t>(std::ldexp(m, 53));  // exact
  // |x| = mant * 2^(e - 53); bit i of mant lands at bit i + e - 53 + F.
  const int shift = e - 53 + kBits * (n - 1);
  const uint32_t words[2] = {static_cast<uint32_t>(mant), static_cast<uint32_t>(mant >> 32)};
  // For n = 3 and x = 1, mant = 2^52 and shift = 12, so limb 2 reads from bit 52 and becomes 1.
  // Bits of mant below the last limb are cut off.
  for (int i = 0; i < n; ++i) r.w[i] = magBits32(words, 2, kBits * i - shift);
  return x < 0 ? fixedNeg(r) : r;
}

// The words come most significant first: words[0] lands just below the integer limb. Missing words
// leave zeros and surplus ones are ignored.
Fixed fixedFraction(int n, const uint32_t* words, int count) {
  Fixed r = fixedZero(n);
  for (int i = 0; i < n - 1 && i < count; ++i) r.w[n - 2 - i] = words[i];
  return r;
}

Fixed fixedMantissa(int n, double y, int* e) {
  const double m = std::frexp(y, e);
  return fixedFromDouble(n, m);
}

Fixed fixedMul(const Fixed& a, const Fixed& b) {
  const int n = a.n;
  const Fixed ma = fixedAbs(a);
  const Fixed mb = fixedAbs(b);
  uint32_t prod[2 * kMaxLimbs] = {};
  for (int i = 0; i < n; ++i) {
    if (ma.w[i] == 0) continue;
    uint64_t carry = 0;
    for (int j = 0; j < n; ++j) {
      // Cannot overflow: (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1.
      const uint64_t t = static_cast<uint64_t>(ma.w[i]) * mb.w[j] + prod[i + j] + carry;
      prod[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    for (int k = i + n; carry != 0 && k < 2 * n; ++k) {
      const uint64_t t = static_cast<uint64_t>(prod[k]) + carry;
      prod[k] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  Fixed r = fixedZero(n);
  // The full product has 2 (n - 1) fraction limbs; skipping the lowest n - 1 truncates by less
  // than an ulp. The highest limb is dropped too, so the product must fit the integer limb.
  std::memcpy(r.w, prod + (n - 1), sizeof(uint32_t) * static_cast<size_t>(n));
  return fixedIsNegative(a) != fixedIsNegative(b) ? fixedNeg(r) : r;
}

Fixed fixedMulInt(const Fixed& a, int64_t k) {
  const bool neg = (k < 0) != fixedIsNegative(a);
  const Fixed m = fixedAbs(a);
  const uint64_t u = static_cast<uint64_t>(k < 0 ? -k : k);
  const uint64_t lo = u & 0xffffffffu;
  const uint64_t hi = u >> 32;
  Fixed r = fixedZero(a.n);
  uint64_t carry = 0;
  for (int i = 0; i < a.n; ++i) {  // m * lo
    const uint64_t t = static_cast<uint64_t>(m.w[i]) * lo + carry;
    r.w[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  // The upper half of k weighs 2^32, so its partial product is added one limb higher.
  if (hi != 0) {
    carry = 0;
    for (int i = 0; i + 1 < a.n; ++i) {  // + (m * hi) << 32
      const uint64_t t = static_cast<uint64_t>(m.w[i]) * hi + r.w[i + 1] + carry;
      r.w[i + 1] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  return neg ? fixedNeg(r) : r;
}

// Long division from the top limb down. The remainder stays below d, so each quotient digit fits
// 32 bits; d must not be zero.
Fixed fixedDivInt(const Fixed& a, uint32_t d) {
  const Fixed m = fixedAbs(a);
  Fixed r = fixedZero(a.n);
  uint64_t rem = 0;
  for (int i = a.n - 1; i >= 0; --i) {
    const uint64_t cur = (rem << 32) | m.w[i];
    r.w[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  return fixedIsNegative(a) ? fixedNeg(r) : r;
}

// a * 2^s: bit j of the result is bit j - s of the magnitude. With s = 1, limb 1 reads from bit
// 31, the top bit of limb 0.
Fixed fixedScale(const Fixed& a, int s) {
  const int n = a.n;
  const bool neg = fixedIsNegative(a);
  const Fixed m = fixedAbs(a);
  Fixed r = fixedZero(n);
  for (int i = 0; i < n; ++i) r.w[i] = magBits32(m.w, n, kBits * i - s);
  return neg ? fixedNeg(r) : r;
}

double fixedApprox(const Fixed& a) {
  const Fixed m = fixedAbs(a);
  const int top = magTopBit(m.w, m.n);
  if (top < 0) return 0;
  const uint64_t bits = magBits64(m.w, m.n, top - 63);
  const double v = std::ldexp(static_cast<double>(bits), top - 63 - kBits * (a.n - 1));
  return fixedIsNegative(a) ? -v : v;
}

// b must be nonzero and large enough for 1/b to fit the integer limb.
Fixed fixedReciprocal(const Fixed& b) {
  // Newton: y' = y + y (1 - b y). From a 50-bit start each step roughly
  // doubles the correct bits; the truncations of one step add under 3 ulps,
  // so the final error stays below 4 ulps.
  const int n = b.n;
  const int f = kBits * (n - 1);
  Fixed y = fixedFromDouble(n, 1.0 / fixedApprox(b));
  const Fixed one = fixedInt(n, 1);
  // bits is a cautious count of correct bits: for n = 5 (f = 128) it runs 48, 92, 180, which makes
  // two steps.
  for (int bits = 48; bits < f + 8; bits = 2 * bits - 4) {
    const Fixed e = fixedSub(one, fixedMul(b, y));
    y = fixedAdd(y, fixedMul(y, e));
  }
  return y;
}

// Rounds a * 2^scale once, to nearest with ties to even, straight to the precision the result can
// hold.
double fixedRound(const Fixed& a, int scale) {
  const bool neg = fixedIsNegative(a);
  const Fixed m = fixedAbs(a);
  const int n = m.n;
  const int top = magTopBit(m.w, n);
  if (top < 0) return neg ? -0.0 : 0.0;
  const int f = kBits * (n - 1);
  const int lead = top - f + scale;  // value in [2^lead, 2^(lead+1))
  double r;
  if (lead >= 1024) {
    r = INFINITY;
  } else {
    int keep = 53;
    // At lead = -1074 one bit is kept. At -1075 none is, and the leading bit becomes the round
    // bit: exactly half the smallest subnormal ties to zero, anything more rounds up to it.
    if (lead < -1022) keep = 53 - (-1022 - lead);  // subnormal: fewer bits
    const int low = top - keep + 1;                // lowest kept bit
    uint64_t mant = 0;
    if (keep > 0) mant = magBits64(m.w, n, low) & (keep >= 64 ? ~0ull : ((1ull << keep) - 1));
    const bool roundBit = magBit(m.w, n, low - 1);
    const bool sticky = magAnyBelow(m.w, n, low - 1);
    // A carry out of a full mantissa gives 2^53, still exact as a double, so the exponent needs no
    // separate adjustment.
    if (roundBit && (sticky || (mant & 1u) != 0)) ++mant;
    r = std::ldexp(static_cast<double>(mant), low - f + scale);  // exact
  }
  return neg ? -r : r;
}

void fixedBounds(const Approx& a, double* lo, double* hi) {
  // err counts ulps of a.m; rounding it up and adding one keeps the interval on the wide side.
  const double e = std::ceil(a.err) + 1;
  Fixed err = fixedZero(a.m.n);
  // Below 2^32 the count fits limb 0, whose unit is the ulp; a larger one is converted by value to
  // reach the higher limbs.
  if (e < 4294967296.0) {
    err.w[0] = static_cast<uint32_t>(e);
  } else {
    err = fixedFromDouble(a.m.n, std::ldexp(e, -kBits * (a.m.n - 1)));
  }
  *lo = fixedRound(fixedSub(a.m, err), a.scale);
  *hi = fixedRound(fixedAdd(a.m, err), a.scale);
}

// Rounding is monotonic, so equal ends settle every value between them. On false, *out is left
// untouched.
bool fixedDecide(const Approx& a, double* out) {
  double lo = 0, hi = 0;
  fixedBounds(a, &lo, &hi);
  // 0.0 == -0.0, so the signs are compared too: an interval around zero may round to -0.0 at one
  // end and 0.0 at the other.
  if (lo != hi || std::signbit(lo) != std::signbit(hi)) return false;
  *out = lo;
  return true;
}

}  // namespace corvex::crmath
