#include "base/crmath/pow_exact.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/crmath/double_double.h"

namespace corvex::crmath {

namespace {

// v = m 2^e exactly with m a 53-bit (or, subnormal, shorter) integer.
void decompose(double v, uint64_t* m, int* e) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  *m = bits & ((1ull << 52) - 1);
  if (field == 0) {
    *e = -1074;
  } else {
    *m |= 1ull << 52;
    *e = field - 1075;
  }
}

// s with s * s == t, or 0 when t is no perfect square (t < 2^53).
uint64_t exactRoot(uint64_t t) {
  auto s = static_cast<uint64_t>(std::sqrt(static_cast<double>(t)));
  while (s * s > t) --s;
  while ((s + 1) * (s + 1) <= t) ++s;
  return s * s == t ? s : 0;
}

// b * y == v exactly (b, v small integers).
bool productIs(int b, double y, int v) {
  const DD p = twoProd(static_cast<double>(b), y);
  return p.hi == static_cast<double>(v) && p.lo == 0;
}

}  // namespace

bool powIsMidpoint(double x, double y, double lo, double hi, double* tie) {
  if (!(lo >= 0) || hi != std::nextafter(lo, INFINITY) || std::isinf(hi)) return false;
  // The midpoint u 2^v, u odd.
  uint64_t ml = 0;
  int el = 0;
  decompose(lo, &ml, &el);
  const uint64_t u = 2 * ml + 1;
  const int v = el - 1;
  // x = a 2^b, a odd.
  uint64_t a = 0;
  int b = 0;
  decompose(x, &a, &b);
  while ((a & 1u) == 0) {
    a >>= 1;
    ++b;
  }
  // y = c / 2^d with d >= 0 and c odd when d > 0. x^y = u 2^v means
  // x^c = (u 2^v)^(2^d): a^c = u^(2^d) and b c = v 2^d, that is b y = v; for
  // c < 0 only a = u = 1 works. With c odd, a^c = u^(2^d) needs a = s^(2^d)
  // and s^c = u.
  int d = 0;
  double c = y;
  while (c != std::floor(c)) {
    c *= 2;
    ++d;
  }
  if (!productIs(b, y, v)) return false;
  bool exact = false;
  if (c < 0) {
    exact = a == 1 && u == 1;
  } else {
    uint64_t s = a;
    for (int i = 0; i < d && s > 1; ++i) {
      s = exactRoot(s);
      if (s == 0) return false;
    }
    if (s == 1) {
      exact = u == 1;
    } else {
      uint64_t p = 1;
      for (double i = 0; i < c; ++i) {
        if (p > u / s) return false;
        p *= s;
      }
      exact = p == u;
    }
  }
  if (!exact) return false;
  *tie = (ml & 1u) == 0 ? lo : hi;
  return true;
}

}  // namespace corvex::crmath
