// Compares a correctly rounded function with MPFR on many random arguments
// (outside CI: scripts/crmath-proof.sh runs it on 10^8 per function).
//
//   crmath_proof FUNCTION COUNT SEED
//
// Prints the count of arguments, of wrong results and of results that
// differed from the C library's, and exits 1 on any wrong result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/crmath/crmath.h"
#include "tests/base/crmath/domains.h"
#include "tests/base/crmath/mpfr_reference.h"

using namespace corvex::crmath::testing;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s exp|expm1|log|log1p|sin|cos|tan|pow COUNT SEED\n", argv[0]);
    return 2;
  }
  useDoubleRange();
  const std::string name = argv[1];
  const long long count = std::atoll(argv[2]);
  ArgSource source(std::strtoull(argv[3], nullptr, 10));
  struct Entry {
    const char* name;
    Function f;
    double (*ours)(double);
    double (*libc)(double);
    MpfrUnary mpfr;
  };
  const Entry entries[] = {
      {"exp", Function::kExp, corvex::crmath::exp, ::exp, mpfr_exp},
      {"expm1", Function::kExpm1, corvex::crmath::expm1, ::expm1, mpfr_expm1},
      {"log", Function::kLog, corvex::crmath::log, ::log, mpfr_log},
      {"log1p", Function::kLog1p, corvex::crmath::log1p, ::log1p, mpfr_log1p},
      {"sin", Function::kSin, corvex::crmath::sin, ::sin, mpfr_sin},
      {"cos", Function::kCos, corvex::crmath::cos, ::cos, mpfr_cos},
      {"tan", Function::kTan, corvex::crmath::tan, ::tan, mpfr_tan},
      {"pow", Function::kPow, nullptr, nullptr, nullptr},
  };
  const Entry* e = nullptr;
  for (const Entry& c : entries) {
    if (name == c.name) e = &c;
  }
  if (e == nullptr) {
    std::fprintf(stderr, "unknown function %s\n", name.c_str());
    return 2;
  }
  long long wrong = 0, libcDiffers = 0;
  for (long long i = 0; i < count; ++i) {
    const Args a = source.next(e->f);
    double ours, want, libc;
    if (e->f == Function::kPow) {
      ours = corvex::crmath::pow(a.x, a.y);
      want = mpfrPow(a.x, a.y);
      libc = ::pow(a.x, a.y);
    } else {
      ours = e->ours(a.x);
      want = mpfrUnary(e->mpfr, a.x);
      libc = e->libc(a.x);
    }
    if (!sameDouble(ours, want)) {
      if (wrong < 20) std::printf("WRONG %s(%a, %a) = %a, want %a\n", e->name, a.x, a.y, ours, want);
      ++wrong;
    }
    if (!sameDouble(libc, want)) ++libcDiffers;
  }
  std::printf("%s seed %s: %lld arguments, %lld wrong, C library not correctly rounded on %lld\n", e->name,
              argv[3], count, wrong, libcDiffers);
  return wrong == 0 ? 0 : 1;
}
