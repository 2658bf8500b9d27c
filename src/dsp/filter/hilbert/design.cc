#include "dsp/filter/hilbert/design.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/crmath/crmath.h"
#include "base/format.h"

// The expressions below are written one operation at a time, with explicit
// parentheses, because their order is part of the result: the effect's audio
// is compared bit for bit with a reference. The library is built with
// -ffp-contract=off so that the compiler neither fuses nor reorders them, and
// the elementary functions are the correctly rounded ones of base/crmath (the
// same bits on every platform; pow(k, 2.0) stays a call).

namespace corvex::dsp::hilbert {
namespace {

constexpr double kPi = 3.141592653589793;

// A series stops after adding its first term at or below this magnitude.
constexpr double kTermFloor = 1e-100;

Error validateDesignParams(int n, double transition) {
  if (n <= 0) {
    return Errorf("hilbert: number of coefficients must be >= 1: %d", n);
  }
  // Written so that NaN fails: every comparison with NaN is false.
  bool finite = std::fabs(transition) <= std::numeric_limits<double>::max();
  if (!finite || !(transition > 0.0) || !(transition < 0.5)) {
    return Errorf("hilbert: transition must be finite and in (0, 0.5): %g", transition);
  }
  return Error();
}

struct transitionParam {
  double k;  // elliptic modulus
  double q;  // its nome
};

transitionParam computeTransitionParam(double transition) {
  double a = transition + transition;
  double b = 1.0 - a;
  double k = crmath::pow(crmath::tan((kPi * b) * 0.25), 2.0);
  double r = crmath::pow(1.0 - (k * k), 0.25);
  double e = ((1.0 - r) * 0.5) / (r + 1.0);
  double e4 = ((e * e) * e) * e;
  double q = e * (1.0 + ((2.0 + ((15.0 + (150.0 * e4)) * e4)) * e4));
  return {k, q};
}

// sum over j >= 0 of (-1)^j q^(j(j+1)) sin((2j+1) c pi / order)
double computeACCNum(int64_t order, int64_t c, double q) {
  double sum = 0.0;
  double s = 1.0;
  for (int64_t j = 0;; ++j) {
    double angle = ((static_cast<double>(c) * static_cast<double>(2 * j + 1)) * kPi) /
                   static_cast<double>(order);
    double term = (crmath::sin(angle) * s) * crmath::pow(q, static_cast<double>(j * (j + 1)));
    sum = sum + term;
    if (std::fabs(term) <= kTermFloor) break;
    s = -s;
  }
  return sum;
}

// sum over j >= 1 of (-1)^j q^(j*j) cos(2j c pi / order)
double computeACCDen(int64_t order, int64_t c, double q) {
  double sum = 0.0;
  double s = -1.0;
  for (int64_t j = 1;; ++j) {
    double jj = static_cast<double>(j) + static_cast<double>(j);
    double angle = ((static_cast<double>(c) * jj) * kPi) / static_cast<double>(order);
    double term = (crmath::cos(angle) * crmath::pow(q, static_cast<double>(j * j))) * s;
    sum = sum + term;
    if (std::fabs(term) <= kTermFloor) break;
    s = -s;
  }
  return sum;
}

double computeCoefficient(int64_t i, int64_t n, const transitionParam& tp) {
  const double k = tp.k;
  const double q = tp.q;
  // 64-bit so that 2n + 1 cannot overflow for any int count.
  int64_t order = (2 * n) + 1;
  int64_t c = i + 1;
  double num = computeACCNum(order, c, q);
  double p = crmath::pow(q, 0.25);
  double den = computeACCDen(order, c, q);
  double w = ((p * num) * (p * num)) / ((0.5 + den) * (0.5 + den));
  double x = std::sqrt((1.0 - (w / k)) * (1.0 - (w * k))) / (w + 1.0);
  return (1.0 - x) / (x + 1.0);
}

std::vector<double> designCoefficients(int n, double transition) {
  transitionParam tp = computeTransitionParam(transition);
  std::vector<double> coefficients(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    coefficients[static_cast<size_t>(i)] = computeCoefficient(i, n, tp);
  }
  return coefficients;
}

}  // namespace

std::pair<std::vector<double>, Error> DesignCoefficients(int n, double transition) {
  if (Error err = validateDesignParams(n, transition)) return {{}, err};
  return {designCoefficients(n, transition), Error()};
}

}  // namespace corvex::dsp::hilbert
