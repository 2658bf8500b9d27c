// Searches each function's working domain for hard cases: arguments whose
// exact result lies closest to a rounding boundary (the midpoint between two
// doubles), and prints the closest ones as rows for hard_cases.inc.
//
//   crmath_hard_cases FUNCTION COUNT SEED KEEP
//
// Each row's comment gives the distance to the midpoint relative to the
// result (as a power of two).
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/base/crmath/domains.h"

using namespace corvex::crmath::testing;

namespace {

struct Found {
  double x, y, distance;  // log2 of |exact - midpoint| / |exact|
};

// log2 of the distance of f's exact value to the nearest midpoint, relative.
double distance(Function f, double x, double y) {
  mpfr_t a, b, r, m;
  mpfr_inits2(320, a, b, r, m, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, y, MPFR_RNDN);
  switch (f) {
    case Function::kExp: mpfr_exp(r, a, MPFR_RNDN); break;
    case Function::kExpm1: mpfr_expm1(r, a, MPFR_RNDN); break;
    case Function::kLog: mpfr_log(r, a, MPFR_RNDN); break;
    case Function::kLog1p: mpfr_log1p(r, a, MPFR_RNDN); break;
    case Function::kSin: mpfr_sin(r, a, MPFR_RNDN); break;
    case Function::kCos: mpfr_cos(r, a, MPFR_RNDN); break;
    case Function::kTan: mpfr_tan(r, a, MPFR_RNDN); break;
    case Function::kPow: mpfr_pow(r, a, b, MPFR_RNDN); break;
  }
  double d = 0;
  if (!mpfr_number_p(r) || mpfr_zero_p(r)) {
    d = 0;
  } else {
    // Scale to 53 integer bits + fraction; the midpoint is at fraction 1/2.
    const long e = mpfr_get_exp(r);  // r = 0.1... 2^e
    mpfr_mul_2si(m, r, 53 - e, MPFR_RNDN);
    mpfr_abs(m, m, MPFR_RNDN);
    mpfr_frac(m, m, MPFR_RNDN);
    mpfr_sub_d(m, m, 0.5, MPFR_RNDN);
    mpfr_abs(m, m, MPFR_RNDN);
    if (mpfr_zero_p(m)) {
      d = -1000;  // exactly a midpoint
    } else {
      d = static_cast<double>(mpfr_get_exp(m)) - 53;  // relative to the leading bit, within a factor 2
    }
  }
  mpfr_clears(a, b, r, m, static_cast<mpfr_ptr>(nullptr));
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s exp|expm1|log|log1p|sin|cos|tan|pow COUNT SEED KEEP\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const char* names[] = {"exp", "expm1", "log", "log1p", "sin", "cos", "tan", "pow"};
  const char* enums[] = {"kExp", "kExpm1", "kLog", "kLog1p", "kSin", "kCos", "kTan", "kPow"};
  int index = -1;
  for (int i = 0; i < 8; ++i) {
    if (name == names[i]) index = i;
  }
  if (index < 0) return 2;
  const auto f = static_cast<Function>(index);
  const long long count = std::atoll(argv[2]);
  ArgSource source(std::strtoull(argv[3], nullptr, 10));
  const size_t keep = static_cast<size_t>(std::atoi(argv[4]));
  std::vector<Found> best;
  for (long long i = 0; i < count; ++i) {
    Args a = source.next(f);
    if ((i & 1) != 0) continue;  // the working domain only (even draws)
    const double d = distance(f, a.x, a.y);
    if (d <= -1000 + 1) continue;  // exact midpoints are listed by hand
    if (best.size() < keep || d < best.back().distance) {
      best.push_back({a.x, a.y, d});
      std::sort(best.begin(), best.end(), [](const Found& p, const Found& q) { return p.distance < q.distance; });
      if (best.size() > keep) best.pop_back();
    }
  }
  for (const Found& b : best) {
    std::printf("      {Function::%s, %a, %a},  // 2^%.0f\n", enums[index], b.x, b.y, b.distance);
  }
  return 0;
}
