// Parameter display text with a fixed number of significant digits.
#pragma once

#include <string>

namespace coilwarm {

// x rounded (halves away from zero) to `digits` significant digits and
// shown as printf's %.<digits>g would: "12", "100", "12.5", "13.3". The
// decimal exponent comes from ln|x| times 1/ln 10 and the scale from a
// table of the exact powers of ten, so the text is the same on every
// build. [any thread]
std::string displayDigits(int digits, double x);

// x rounded to the nearest integer, halves to even; leaves the FP
// environment alone. [any thread]
double roundHalfEven(double x);

}  // namespace coilwarm
