#pragma once

// Random arguments for the MPFR comparisons: each function's working domain
// in the effect and the framework (the parameter curves, the filter and
// half-band designs, the smoother, the display digits) and the whole double
// range (random bit patterns, NaNs and infinities left out).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace corvex::crmath::testing {

inline double fromBits(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

enum class Function { kExp, kExpm1, kLog, kLog1p, kSin, kCos, kTan, kPow };

struct Args {
  double x = 0, y = 0;
};

class ArgSource {
 public:
  explicit ArgSource(uint64_t seed) : g_(seed) {}

  // Even draws come from the working domain, odd ones from everywhere.
  Args next(Function f) {
    const bool whole = (n_++ & 1) != 0;
    if (whole) return {finite(), finite()};
    switch (f) {
      case Function::kExp: return {uniform(-50, 50), 0};             // smoother ratios
      case Function::kExpm1: return {uniform(0, 7.5), 0};            // log1p(k) v, k <= 1000
      case Function::kLog: return {logUniform(-40, 40), 0};          // smoother, display digits
      case Function::kLog1p: return {uniform(0, 1000), 0};           // k t, t in [0, 1]
      case Function::kSin:
      case Function::kCos: return {uniform(0, 700), 0};              // design angles
      case Function::kTan: return {uniform(0, 1.5707963267948966), 0};  // w pi, w < 0.5
      case Function::kPow:
        if ((n_ & 2) != 0) return {uniform(0, 1), static_cast<double>(g_() % 700)};  // q^(j(j+1))
        return {uniform(0, 1), (n_ & 4) != 0 ? 0.25 : 2.0};
    }
    return {};
  }

 private:
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g_); }
  double logUniform(double lo2, double hi2) { return std::exp2(uniform(lo2, hi2)); }
  double finite() {
    for (;;) {
      const double d = fromBits(g_());
      if (std::isfinite(d)) return d;
    }
  }

  std::mt19937_64 g_;
  uint64_t n_ = 0;
};

}  // namespace corvex::crmath::testing
