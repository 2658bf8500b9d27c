// The correctly rounded functions against MPFR: special values against the C
// library, the exact argument grids the effect and the framework produce,
// known hard cases, and random samples over each working domain and the
// whole double range (scripts/crmath-proof.sh runs 10^8 per function).
#include "base/crmath/crmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/crmath/slow.h"
#include "tests/base/crmath/domains.h"
#include "tests/base/crmath/functions.h"
#include "tests/base/crmath/mpfr_reference.h"
#include "tests/base/crmath/portable_args.h"

namespace corvex::crmath {
namespace {

using testing::Args;
using testing::ArgSource;
using testing::Function;
using testing::fromBits;
using testing::mpfrPow;
using testing::mpfrUnary;
using testing::MpfrUnary;
using testing::sameDouble;

using Unary = testing::UnaryFunction;
using testing::kUnaryFunctions;
using testing::unaryFunction;

class CrmathTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::useDoubleRange(); }

  // Counts and reports (the first few) results that differ from MPFR.
  static int wrongOn(const Unary& u, const std::vector<double>& xs) {
    int wrong = 0;
    for (double x : xs) {
      const double want = mpfrUnary(u.mpfr, x);
      const double got = u.ours(x);
      if (!sameDouble(got, want)) {
        if (++wrong <= 5) ADD_FAILURE() << u.name << "(" << hex(x) << ") = " << hex(got) << ", want " << hex(want);
      }
    }
    return wrong;
  }
  static int powWrongOn(const std::vector<Args>& args) {
    int wrong = 0;
    for (const Args& a : args) {
      const double want = mpfrPow(a.x, a.y);
      const double got = crmath::pow(a.x, a.y);
      if (!sameDouble(got, want)) {
        if (++wrong <= 5) {
          ADD_FAILURE() << "pow(" << hex(a.x) << ", " << hex(a.y) << ") = " << hex(got) << ", want " << hex(want);
        }
      }
    }
    return wrong;
  }
  static std::string hex(double d) {
    char b[40];
    std::snprintf(b, sizeof b, "%a", d);
    return b;
  }
};

// NaN sign, infinities, zeros, subnormals, poles and the domain edges: the
// same bits as the C library (glibc), NaNs compared by sign alone.
TEST_F(CrmathTest, SpecialValuesMatchTheCLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double sub = std::numeric_limits<double>::denorm_min();
  const double values[] = {0.0,  -0.0, inf,  -inf, nan,   -nan, sub,   -sub,  0x1p-1022, -0x1p-1022, 1.0,
                           -1.0, 2.0,  -2.0, 0.5,  -0.5,  1e-300, -1e-300, 0x1p-60, 1e300, -1e300,
                           709.79, 709.78, 710.0, -745.2, -745.13, -746.0, -40.0, -38.0, 0x1.fffffffffffffp1023};
  // NaNs by their sign; finite ordinary results against MPFR (the C library
  // is not correctly rounded everywhere).
  auto same = [](double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return sameDouble(a, b);
  };
  auto special = [](double x, double libc) { return !std::isfinite(x) || !std::isfinite(libc) || libc == 0; };
  for (const Unary& u : kUnaryFunctions) {
    double (*libc)(double) = u.libc;
    for (double x : values) {
      const double want = special(x, libc(x)) ? libc(x) : mpfrUnary(u.mpfr, x);
      EXPECT_TRUE(same(u.ours(x), want)) << u.name << "(" << hex(x) << ") = " << hex(u.ours(x)) << ", want " << hex(want);
    }
  }
  EXPECT_TRUE(same(crmath::log1p(-1.0), -inf));
  EXPECT_TRUE(same(crmath::log1p(-2.0), ::log1p(-2.0)));
  // pow: every pair of the special values, C's Annex F cases included
  // (pow(x, +-0) = 1 even for NaN, pow(1, y) = 1, pow(-1, +-inf) = 1, signed
  // zeros and infinities by odd integer exponents, negative x with a
  // non-integer exponent).
  const double powValues[] = {0.0, -0.0, inf, -inf, nan, -nan, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.0, -3.0,
                              1.5, -1.5, sub, -sub, 1e300, -1e300, 0x1p53, -0x1p53, 0x1p53 + 2, 1025.0};
  for (double x : powValues) {
    for (double y : powValues) {
      const double want = special(x, ::pow(x, y)) || !std::isfinite(y) ? ::pow(x, y) : mpfrPow(x, y);
      EXPECT_TRUE(same(crmath::pow(x, y), want))
          << "pow(" << hex(x) << ", " << hex(y) << ") = " << hex(crmath::pow(x, y)) << ", want " << hex(want);
    }
  }
}

// Inputs whose exact result lies within 2^-74 relative of a rounding
// boundary (found by scripts/crmath-hard-cases.sh on the working domains:
// beyond the fast paths' bounds, so the exact evaluation decides them),
// pow's exact results and exact midpoints (which only an exactness test can
// round), and huge arguments.
TEST_F(CrmathTest, HardCases) {
  struct Case {
    Function f;
    double x, y;
  };
  const Case cases[] = {
#include "tests/base/crmath/hard_cases.inc"
      // pow: exact midpoints (ties to even) and exact results.
      {Function::kPow, 134217727.0, 2},             // (2^27 - 1)^2: 54 bits
      {Function::kPow, 68718952449.0, 1.5},         // (2^18 - 1)^3: 54 bits
      {Function::kPow, 68718952449.0, -1.5},
      {Function::kPow, 0x1p-1074, 0.5},             // 2^-537
      {Function::kPow, 0x1.8p-537, 2},              // subnormal 9 2^-1076
      {Function::kPow, 2, -1075},                   // 2^-1075: the tie below the least subnormal
      {Function::kPow, 3, 33},
      {Function::kPow, 3, 34},
      {Function::kPow, 0x1p-600, 1.75},
      {Function::kPow, 10, 22},
      {Function::kPow, 10, 23},
      // Huge arguments: exact reduction (the closest double to a multiple of
      // pi/2 is within 2^-61 of it).
      {Function::kSin, 0x1.6ac5b262ca1ffp+849, 0},
      {Function::kCos, 0x1.6ac5b262ca1ffp+849, 0},
      {Function::kTan, 0x1.6ac5b262ca1ffp+849, 0},
      {Function::kSin, 0x1.fffffffffffffp+1023, 0},
      {Function::kTan, 0x1.921fb54442d18p+0, 0},    // nearest double to pi/2
      {Function::kCos, 0x1.921fb54442d18p+0, 0},
      {Function::kSin, 0x1.921fb54442d18p+1, 0},    // nearest double to pi
  };
  int wrong = 0;
  std::vector<Args> powArgs;
  for (const Case& c : cases) {
    if (c.f == Function::kPow) {
      powArgs.push_back({c.x, c.y});
    } else {
      wrong += wrongOn(unaryFunction(c.f), {c.x});
    }
  }
  wrong += powWrongOn(powArgs);
  EXPECT_EQ(wrong, 0);
}

// The exact argument sets of the effect: the filters' tan(w pi) at the
// rates the suite uses, the half-band designs (6 coefficients, transitions
// 0.49 and 0.24), and unitRange's log1p(k) and expm1(log1p(k) v) for k = 2
// and 100 over every 2^14-th single-precision v in [0, 1] (every one of them,
// and every single-precision filter frequency, in scripts/crmath-proof.sh).
TEST_F(CrmathTest, TheEffectsArgumentGrids) {
  // unitRange(v, k) = single(expm1(log1p(k) single(v)) / k) and the
  // frequencies it gives: DC 1 + 99 unitRange(v, 100) with its detuned right
  // channel (1.02 times), damping 10000 + 6000 unitRange(d, 2) with its
  // detuned right (0.98 times), the 12 Hz and 12 kHz defaults; each rounded
  // to single precision. w = min(f / rate, 0.499999) at every rate.
  std::vector<double> expm1Args, tanArgs;
  std::vector<double> freqs = {12.0, static_cast<float>(12.0 * 1.02), 12000.0};
  const double l100 = crmath::log1p(100.0);
  const double l2 = crmath::log1p(2.0);
  for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 1u << 14) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    expm1Args.push_back(l100 * static_cast<double>(v));
    expm1Args.push_back(l2 * static_cast<double>(v));
    if (bits % (1u << 17) != 0) continue;
    const auto dc = static_cast<float>(1 + 99 * static_cast<double>(static_cast<float>(crmath::expm1(expm1Args.end()[-2]) / 100)));
    const auto damp = static_cast<float>(10000 + 6000 * static_cast<double>(static_cast<float>(crmath::expm1(expm1Args.back()) / 2)));
    freqs.push_back(dc);
    freqs.push_back(static_cast<float>(1.02 * static_cast<double>(dc)));
    freqs.push_back(damp);
    freqs.push_back(static_cast<float>(0.98 * static_cast<double>(damp)));
  }
  EXPECT_EQ(wrongOn(unaryFunction(Function::kLog1p), {2.0, 100.0, 100.0 * 11.0 / 99.0, 2.0 / 3.0}), 0);
  EXPECT_EQ(wrongOn(unaryFunction(Function::kExpm1), expm1Args), 0);
  const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000};
  for (double rate : rates) {
    for (double f : freqs) {
      const double w = std::fmin(f / rate, 0.499999);
      tanArgs.push_back(w * 3.141592653589793);
    }
  }
  EXPECT_EQ(wrongOn(unaryFunction(Function::kTan), tanArgs), 0);
  // The half-band designs: transition parameter, then every series term.
  std::vector<double> trig, sinArgs, cosArgs;
  std::vector<Args> powArgs;
  for (double transition : {0.49, 0.24}) {
    const double pi = 3.141592653589793;
    const double b = 1.0 - (transition + transition);
    const double t = crmath::tan((pi * b) * 0.25);
    trig.push_back((pi * b) * 0.25);
    powArgs.push_back({t, 2.0});
    const double k = crmath::pow(t, 2.0);
    powArgs.push_back({1.0 - k * k, 0.25});
    const double r = crmath::pow(1.0 - k * k, 0.25);
    const double e = ((1.0 - r) * 0.5) / (r + 1.0);
    const double e4 = ((e * e) * e) * e;
    const double q = e * (1.0 + ((2.0 + ((15.0 + (150.0 * e4)) * e4)) * e4));
    powArgs.push_back({q, 0.25});
    const int64_t order = 13;
    for (int64_t c = 1; c <= 6; ++c) {
      for (int64_t j = 0; j < 64; ++j) {
        sinArgs.push_back(((static_cast<double>(c) * static_cast<double>(2 * j + 1)) * pi) / static_cast<double>(order));
        cosArgs.push_back(((static_cast<double>(c) * (static_cast<double>(j) + static_cast<double>(j))) * pi) /
                          static_cast<double>(order));
        powArgs.push_back({q, static_cast<double>(j * (j + 1))});
        powArgs.push_back({q, static_cast<double>(j * j)});
      }
    }
  }
  EXPECT_EQ(wrongOn(unaryFunction(Function::kTan), trig), 0);
  EXPECT_EQ(wrongOn(unaryFunction(Function::kSin), sinArgs), 0);
  EXPECT_EQ(wrongOn(unaryFunction(Function::kCos), cosArgs), 0);
  EXPECT_EQ(powWrongOn(powArgs), 0);
}

// 10^5 random arguments per function, half over its working domain, half over
// the whole double range.
TEST_F(CrmathTest, RandomSamples) {
  constexpr int kCount = 100000;
  for (const Unary& u : kUnaryFunctions) {
    ArgSource source(0x5eed0000u + static_cast<uint64_t>(u.f));
    std::vector<double> xs;
    xs.reserve(kCount);
    for (int i = 0; i < kCount; ++i) xs.push_back(source.next(u.f).x);
    EXPECT_EQ(wrongOn(u, xs), 0) << u.name;
  }
  ArgSource source(0x5eed00ffu);
  std::vector<Args> args;
  args.reserve(kCount);
  for (int i = 0; i < kCount; ++i) args.push_back(source.next(Function::kPow));
  EXPECT_EQ(powWrongOn(args), 0);
}

// pow's results below 2^-1022 (the half-band designs' q^(j(j+1)) reach them),
// rounded on the fast path at the fixed last place 2^-1074: y log x drawn
// over [-746, -707], down to the results that round to zero, and negative
// bases with odd y.
TEST_F(CrmathTest, PowSubnormalResults) {
  std::mt19937_64 g(0x50b0);
  std::uniform_real_distribution<double> base(0x1p-30, 1.0);
  std::uniform_real_distribution<double> target(-746.0, -707.0);
  std::vector<Args> args;
  for (int i = 0; i < 20000; ++i) {
    const double x = base(g);
    double y = std::round(target(g) / std::log(x));
    if (i % 2 == 0) y = target(g) / std::log(x);  // not an integer
    if (i % 4 == 1 && std::fmod(y, 2.0) != 0) args.push_back({-x, y});
    args.push_back({x, y});
  }
  EXPECT_EQ(powWrongOn(args), 0);
}

// The stream whose results crmath_digest_test compares between platforms:
// every one of them correctly rounded.
TEST_F(CrmathTest, ThePortableDigestStream) {
  for (const Unary& u : kUnaryFunctions) {
    testing::PortableArgs args(0xc0ffee00u + static_cast<uint64_t>(u.f));
    std::vector<double> xs;
    for (int i = 0; i < 20000; ++i) xs.push_back(args.next(u.f).x);
    EXPECT_EQ(wrongOn(u, xs), 0) << u.name;
  }
  testing::PortableArgs args(0xc0ffee00u + static_cast<uint64_t>(Function::kPow));
  std::vector<Args> pa;
  for (int i = 0; i < 20000; ++i) pa.push_back(args.next(Function::kPow));
  EXPECT_EQ(powWrongOn(pa), 0);
}

// The exact evaluation alone (the fast paths hand it only the rare close
// cases): random arguments, fewer as it is slow.
TEST_F(CrmathTest, ExactEvaluationAlone) {
  constexpr int kCount = 3000;
  for (const Unary& u : kUnaryFunctions) {
    ArgSource source(0xabcd0000u + static_cast<uint64_t>(u.f));
    std::vector<double> xs;
    for (int i = 0; i < kCount; ++i) {
      const double x = source.next(u.f).x;
      const bool inDomain = u.f == Function::kLog ? x > 0 : u.f == Function::kLog1p ? x > -1 : true;
      if (inDomain && x != 0) xs.push_back(x);
    }
    int wrong = 0;
    for (double x : xs) {
      if (!sameDouble(u.slow(x), mpfrUnary(u.mpfr, x)) && ++wrong <= 5) {
        ADD_FAILURE() << "slow " << u.name << "(" << hex(x) << ")";
      }
    }
    EXPECT_EQ(wrong, 0) << u.name;
  }
  ArgSource source(0xabcd00ffu);
  int wrong = 0;
  for (int i = 0; i < kCount; ++i) {
    Args a = source.next(Function::kPow);
    a.x = std::fabs(a.x);
    if (!std::isfinite(a.x) || a.x == 0 || a.x == 1 || a.y == 0) continue;
    if (!sameDouble(slow::pow(a.x, a.y), mpfrPow(a.x, a.y)) && ++wrong <= 5) {
      ADD_FAILURE() << "slow pow(" << hex(a.x) << ", " << hex(a.y) << ")";
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace corvex::crmath
