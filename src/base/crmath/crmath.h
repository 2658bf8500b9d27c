#pragma once

// Correctly rounded elementary functions: each returns the double nearest the
// exact value (ties to even) for every argument, so results are the same bits
// on every platform, compiler and C library. The current rounding mode must be
// round-to-nearest-even (the default, which nothing in this program changes).
//
// Special values follow the C standard's Annex F as glibc implements them:
// NaN arguments come back as quiet NaNs with their sign, invalid operations
// (log of a negative number, sin of infinity, ...) give the default NaN of the
// processor's arithmetic, poles give signed infinities, and results that
// overflow or underflow are rounded as IEEE 754 rounds them (to infinity, a
// subnormal or zero). Exception flags are not part of the contract.
//
// sqrt, floor, round and friends need no counterpart: IEEE 754 makes them
// exact (or correctly rounded) already, so the standard ones are used.
//
// Each function has a fast path in double-double arithmetic with a proven
// error bound; when that result lies too close to a rounding boundary it
// falls back to an exact multi-precision evaluation (slow.h).

namespace corvex::crmath {

double exp(double x);
double expm1(double x);
double log(double x);
double log1p(double x);
double sin(double x);
double cos(double x);
double tan(double x);
double pow(double x, double y);

}  // namespace corvex::crmath
