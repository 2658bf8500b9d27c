// Compares a correctly rounded function with MPFR on many random arguments
// (outside CI: scripts/crmath-proof.sh runs it on 10^8 per function).
//
//   crmath_proof FUNCTION COUNT SEED
//   crmath_proof exact-FUNCTION COUNT SEED
//   crmath_proof unitrange|filtertan SLICE SLICES
//
// exact-FUNCTION checks the exact evaluation alone (slow.h), on the same
// arguments less those outside its preconditions.
//
// The second form checks exhaustive grids, in slices: unitRange's
// expm1(log1p(k) v) for every single-precision v in [0, 1] and k = 2, 100;
// the filters' tan(min(f / rate, 0.499999) pi) for every single-precision
// frequency f in [1, 102] and [9800, 16000] (DC and damping with their
// detuned channels) at every rate the suite uses.
//
// Prints the count of arguments, of wrong results and of results that
// differed from the C library's, and exits 1 on any wrong result.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/crmath/crmath.h"
#include "tests/base/crmath/domains.h"
#include "tests/base/crmath/functions.h"
#include "tests/base/crmath/mpfr_reference.h"

using namespace corvex::crmath::testing;

namespace {

struct Tally {
  long long count = 0, wrong = 0, libcDiffers = 0;
  void check(const char* name, double x, double ours, double want, double libc) {
    ++count;
    if (!sameDouble(ours, want)) {
      if (wrong < 20) std::printf("WRONG %s(%a, 0x0p+0) = %a, want %a\n", name, x, ours, want);
      ++wrong;
    }
    if (!sameDouble(libc, want)) ++libcDiffers;
  }
};

float floatFromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}
uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

int grid(const std::string& name, int slice, int slices) {
  Tally t;
  const char* fn = name == "unitrange" ? "expm1" : "tan";
  if (name == "unitrange") {
    const double l2 = corvex::crmath::log1p(2.0), l100 = corvex::crmath::log1p(100.0);
    for (uint32_t b = static_cast<uint32_t>(slice); b <= bitsOf(1.0f); b += static_cast<uint32_t>(slices)) {
      const double v = floatFromBits(b);
      for (double l : {l2, l100}) {
        const double x = l * v;
        t.check(fn, x, corvex::crmath::expm1(x), mpfrUnary(mpfr_expm1, x), ::expm1(x));
      }
    }
  } else {
    const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
    const float ranges[][2] = {{1.0f, 102.0f}, {9800.0f, 16000.0f}};
    long long i = 0;
    for (const auto& r : ranges) {
      for (uint32_t b = bitsOf(r[0]); b <= bitsOf(r[1]); ++b, ++i) {
        if (i % slices != slice) continue;
        const double f = floatFromBits(b);
        for (double rate : rates) {
          const double x = std::fmin(f / rate, 0.499999) * 3.141592653589793;
          t.check(fn, x, corvex::crmath::tan(x), mpfrUnary(mpfr_tan, x), ::tan(x));
        }
      }
    }
  }
  std::printf("%s seed %d: %lld arguments, %lld wrong, C library not correctly rounded on %lld\n", name.c_str(),
              slice, t.count, t.wrong, t.libcDiffers);
  return t.wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::string(argv[1]) == "unitrange" || std::string(argv[1]) == "filtertan")) {
    useDoubleRange();
    return grid(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s exp|expm1|log|log1p|sin|cos|tan|pow COUNT SEED\n", argv[0]);
    return 2;
  }
  useDoubleRange();
  std::string name = argv[1];
  const bool exact = name.rfind("exact-", 0) == 0;
  if (exact) name = name.substr(6);
  const long long count = std::atoll(argv[2]);
  ArgSource source(std::strtoull(argv[3], nullptr, 10));
  const bool isPow = name == "pow";
  const UnaryFunction* e = unaryFunctionNamed(name);
  if (e == nullptr && !isPow) {
    std::fprintf(stderr, "unknown function %s\n", name.c_str());
    return 2;
  }
  long long checked = 0, wrong = 0, libcDiffers = 0;
  for (long long i = 0; i < count; ++i) {
    Args a = source.next(isPow ? Function::kPow : e->f);
    double ours, want, libc;
    if (exact) {
      if (isPow) a.x = std::fabs(a.x);
      const bool outside = a.x == 0 || (isPow && (a.x == 1 || a.y == 0)) ||
                           (!isPow && e->f == Function::kLog && a.x < 0) ||
                           (!isPow && e->f == Function::kLog1p && a.x <= -1);
      if (outside) continue;
    }
    ++checked;
    if (isPow) {
      ours = exact ? corvex::crmath::slow::pow(a.x, a.y) : corvex::crmath::pow(a.x, a.y);
      want = mpfrPow(a.x, a.y);
      libc = ::pow(a.x, a.y);
    } else {
      ours = exact ? e->slow(a.x) : e->ours(a.x);
      want = mpfrUnary(e->mpfr, a.x);
      libc = e->libc(a.x);
    }
    if (!sameDouble(ours, want)) {
      if (wrong < 20) std::printf("WRONG %s(%a, %a) = %a, want %a\n", argv[1], a.x, a.y, ours, want);
      ++wrong;
    }
    if (!sameDouble(libc, want)) ++libcDiffers;
  }
  std::printf("%s seed %s: %lld arguments, %lld wrong, C library not correctly rounded on %lld\n", argv[1],
              argv[3], checked, wrong, libcDiffers);
  return wrong == 0 ? 0 : 1;
}
