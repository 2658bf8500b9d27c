/*
 * Rounds a value to a number of significant digits by scaling it with a power of ten, rounding to
 * a whole number and scaling back, and offers a separate rounding of halves to even.
 */
#include "display_digits.h"

#include <array>
#include <cmath>
#include <string>

#include "base/crmath/crmath.h"
#include "base/decimal.h"
#include "base/format.h"

namespace coilwarm {

namespace {

constexpr int kMinExponent = -323;
constexpr int kMaxExponent = 308;
constexpr double kInvLn10 = 0.4342944819032518;

// 10^e as the nearest double for every e in [kMinExponent, kMaxExponent],
// read from its decimal spelling (correctly rounded, in any locale).
const std::array<double, kMaxExponent - kMinExponent + 1>& powersOfTen() {
  static const auto table = [] {
    std::array<double, kMaxExponent - kMinExponent + 1> t{};
    for (int e = kMinExponent; e <= kMaxExponent; ++e) {
      t[static_cast<size_t>(e - kMinExponent)] = corvex::ParseDecimal("1e" + std::to_string(e)).value();
    }
    return t;
  }();
  return table;
}

double powerOfTen(double e) {
  if (e > kMaxExponent) return INFINITY;
  if (e < kMinExponent) return 0.0;
  return powersOfTen()[static_cast<size_t>(static_cast<int>(e) - kMinExponent)];
}

}  // namespace

double roundHalfEven(double x) {
  double r = std::round(x);  // halves away from zero
  // A tie becomes twice the rounded half: 2.5 first gives 3, then 2 * round(1.25) = 2.
  if (std::fabs(r - x) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

std::string displayDigits(int digits, double x) {
  if (x == 0.0) return "0";
  // With 3 digits, 13.26 has m = 1 and e = 1, so 132.6 rounds to 133 and shows as 13.3. Zero has
  // returned above, as it has no logarithm.
  const double m = std::floor(corvex::crmath::log(std::fabs(x)) * kInvLn10);
  const double e = static_cast<double>(digits) - m - 1.0;
  const double scale = powerOfTen(e);
  const double y = std::round(x * scale);
  const double z = y / scale;
  return corvex::FormatGeneral(z, digits);
}

}  // namespace coilwarm
