#pragma once

namespace corvex::crmath {

// For x > 0 and finite y: true when x^y is exactly the midpoint of the
// adjacent doubles lo < hi (0 <= lo), which no finite precision decides; it
// stores that midpoint rounded to even in *tie.
bool powIsMidpoint(double x, double y, double lo, double hi, double* tie);

}  // namespace corvex::crmath
