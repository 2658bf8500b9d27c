#pragma once

// A stream of arguments that every platform and C++ library draws alike
// (only integer arithmetic and exact scalings: no <random> distributions,
// no libm), over each function's working domain and the whole double range.
// The digest test compares our results on it between platforms; crmath_test
// checks the same stream against MPFR.

#include <cstdint>
#include <cstring>

#include "tests/base/crmath/domains.h"

namespace corvex::crmath::testing {

class PortableArgs {
 public:
  explicit PortableArgs(uint64_t seed) : s_(seed) {}

  Args next(Function f) {
    const uint64_t r = bits();
    if ((n_++ & 1) != 0) return {finite(r), finite(bits())};
    const double u = static_cast<double>(r >> 11) * 0x1p-53;  // [0, 1), exact
    switch (f) {
      case Function::kExp: return {-50 + 100 * u, 0};
      case Function::kExpm1: return {7.5 * u, 0};
      case Function::kLog: return {u * 0x1p40 + 0x1p-40, 0};
      case Function::kLog1p: return {1000 * u, 0};
      case Function::kSin:
      case Function::kCos: return {700 * u, 0};
      case Function::kTan: return {1.5707963267948966 * u, 0};
      case Function::kPow: return {u, static_cast<double>(bits() % 700)};
    }
    return {};
  }

 private:
  uint64_t bits() {  // splitmix64
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double finite(uint64_t r) {
    for (;;) {
      double d;
      std::memcpy(&d, &r, sizeof d);
      if (d - d == 0) return d;  // finite
      r = bits();
    }
  }

  uint64_t s_;
  uint64_t n_ = 0;
};

}  // namespace corvex::crmath::testing
