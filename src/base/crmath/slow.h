#pragma once

// Exact evaluation of the correctly rounded functions: multi-precision
// fixed point with a rigorous error bound at growing precision (160, 288,
// 544, 1056 bits) until the result's rounding is decided. The fast paths
// call these only when their own result lies too close to a rounding
// boundary, or for arguments they leave out (huge or near over/underflow).
//
// Preconditions (the public functions handle the rest): finite arguments;
// log: x > 0; log1p: x > -1, x != 0; pow: x > 0, x != 1, y != 0.

namespace corvex::crmath::slow {

double exp(double x);
double expm1(double x);
double log(double x);
double log1p(double x);
double sin(double x);
double cos(double x);
double tan(double x);
double pow(double x, double y);

}  // namespace corvex::crmath::slow
