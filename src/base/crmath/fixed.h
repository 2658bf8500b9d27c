#pragma once

// Multi-precision signed fixed-point numbers for the exact (slow) evaluation
// of the correctly rounded functions.
//
// A `Fixed` of n limbs holds the two's-complement integer of its n 32-bit
// limbs (least significant first) divided by 2^F, F = 32 (n - 1): one
// integer limb and n - 1 fraction limbs. "ulp" below means 2^-F. Every
// operation that drops bits truncates and says how large its error is; the
// callers add these bounds up (in ulps) and round only when the whole error
// interval rounds to one double.

#include <cstdint>

namespace corvex::crmath {

constexpr int kMaxLimbs = 34;  // F up to 1056 bits

struct Fixed {
  int n = 0;
  uint32_t w[kMaxLimbs] = {};
};

Fixed fixedZero(int n);
// An integer in [-2^31, 2^31).
Fixed fixedInt(int n, int64_t v);
// x exactly when |x| < 2^31 and x has no bit below 2^-F; otherwise the bits
// below 2^-F are dropped (toward zero), an error below 1 ulp.
Fixed fixedFromDouble(int n, double x);
// The fraction 0.b1 b2 ... given as 32-bit words, most significant first,
// truncated to F bits (error below 1 ulp).
Fixed fixedFraction(int n, const uint32_t* words, int count);

bool fixedIsNegative(const Fixed& a);
bool fixedIsZero(const Fixed& a);
Fixed fixedNeg(const Fixed& a);
Fixed fixedAbs(const Fixed& a);
Fixed fixedAdd(const Fixed& a, const Fixed& b);  // exact (no overflow by use)
Fixed fixedSub(const Fixed& a, const Fixed& b);  // exact
// Product, magnitude truncated: error below 1 ulp.
Fixed fixedMul(const Fixed& a, const Fixed& b);
// a * k, exact while it fits.
Fixed fixedMulInt(const Fixed& a, int64_t k);
// a / d, magnitude truncated: error below 1 ulp.
Fixed fixedDivInt(const Fixed& a, uint32_t d);
// a * 2^s: exact for s >= 0 (while it fits); for s < 0 the dropped bits make
// an error below 1 ulp.
Fixed fixedScale(const Fixed& a, int s);
// 1 / b for 0.25 <= b <= 4: error below 4 ulps.
Fixed fixedReciprocal(const Fixed& b);
// An approximation good to about 50 bits (for choosing reduction steps).
double fixedApprox(const Fixed& a);

// The double nearest a * 2^scale, ties to even, with subnormal results and
// overflow to infinity as IEEE 754 rounds them.
double fixedRound(const Fixed& a, int scale);

// A value m * 2^scale known to within err ulps of m (that is err * 2^-F *
// 2^scale). `fixedDecide` stores the correctly rounded double and returns
// true when every value of the interval rounds to the same double.
struct Approx {
  Fixed m;
  int scale = 0;
  double err = 0;
};
bool fixedDecide(const Approx& a, double* out);
// The two doubles that the ends of the interval round to.
void fixedBounds(const Approx& a, double* lo, double* hi);

// Bits [pos, pos + 32) of the little-endian limbs a[0..n) (bits outside
// them read as zero; pos may be negative).
uint32_t magBits32(const uint32_t* a, int n, int pos);

// y = m * 2^e exactly with 0.5 <= |m| < 1 (y finite, nonzero), m as Fixed.
Fixed fixedMantissa(int n, double y, int* e);

}  // namespace corvex::crmath
