#include "dsp/filter/hilbert/design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "base/format.h"

namespace corvex::dsp::hilbert {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DesignCoefficients, RejectsBadParametersCountFirst) {
  const struct {
    int n;
    double transition;
    const char* message;
  } cases[] = {
      {0, 0.25, "hilbert: number of coefficients must be >= 1: 0"},
      {-3, 0.25, "hilbert: number of coefficients must be >= 1: -3"},
      {0, kNaN, "hilbert: number of coefficients must be >= 1: 0"},  // count before transition
      {6, 0.0, "hilbert: transition must be finite and in (0, 0.5): 0"},
      {6, -0.0, "hilbert: transition must be finite and in (0, 0.5): -0"},
      {6, 0.5, "hilbert: transition must be finite and in (0, 0.5): 0.5"},
      {6, -0.1, "hilbert: transition must be finite and in (0, 0.5): -0.1"},
      {6, kNaN, "hilbert: transition must be finite and in (0, 0.5): NaN"},
      {6, kInf, "hilbert: transition must be finite and in (0, 0.5): +Inf"},
      {6, -kInf, "hilbert: transition must be finite and in (0, 0.5): -Inf"},
  };
  for (const auto& c : cases) {
    auto [coefficients, err] = DesignCoefficients(c.n, c.transition);
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_TRUE(coefficients.empty()) << c.message;
  }
}

TEST(DesignCoefficients, AcceptsTheOpenIntervalEnds) {
  for (double t : {std::nextafter(0.0, 1.0), 1e-300, std::nextafter(0.5, 0.0)}) {
    auto [coefficients, err] = DesignCoefficients(3, t);
    ASSERT_FALSE(err) << err.Message();
    ASSERT_EQ(coefficients.size(), 3u);
    for (double c : coefficients) EXPECT_FALSE(std::isnan(c)) << t;
  }
}

// Independent reference, in long double.
//
// By Jacobi's identities the design's theta-series ratio is
// w = kq * sn^2(u, kq), with kq the elliptic modulus of the nome q and
// u = 2 c K(kq) / (2n + 1); the coefficient then follows from x as in the
// design. Here kq comes from the nome through theta_2 / theta_3 at zero, and
// sn and K from the arithmetic-geometric mean and the descending Landen
// recursion (Abramowitz & Stegun 16.4): none of the design's series.
//
// One step is taken the way the design forms it, in double: r =
// (1 - k*k)^0.25. The design then subtracts 1 - r, which for small k cancels
// most digits (about 8 at transition 0.49), so a reference that rounds r
// differently disagrees by far more than the design's own rounding. Given
// that r, everything else is well conditioned and must agree closely. (The
// exact modulus-k result differs further still, because the nome series is
// truncated; that is the design, not an error.)
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

struct jacobi {
  long double sn, cn, dn;
};

// sn, cn, dn of (u, m) and the quarter period K(m).
jacobi snCnDn(long double u, long double m, long double* quarterPeriod) {
  constexpr int kMax = 40;
  long double a[kMax], c[kMax];
  a[0] = 1.0L;
  long double b = std::sqrt(1.0L - m * m);
  c[0] = m;
  int n = 0;
  while (std::fabs(c[n]) > 1e-30L && n + 1 < kMax) {
    a[n + 1] = (a[n] + b) / 2.0L;
    c[n + 1] = (a[n] - b) / 2.0L;
    b = std::sqrt(a[n] * b);
    ++n;
  }
  *quarterPeriod = kPiL / (2.0L * a[n]);
  if (u == 0.0L) return {0.0L, 1.0L, 1.0L};
  long double phi = std::ldexp(a[n] * u, n);
  long double next = phi;
  for (int i = n; i > 0; --i) {
    next = phi;
    phi = (phi + std::asin(c[i] / a[i] * std::sin(phi))) / 2.0L;
  }
  return {std::sin(phi), std::cos(phi), n > 0 ? std::cos(phi) / std::cos(next - phi) : 1.0L};
}

std::vector<long double> referenceDesign(int n, double transition) {
  long double t = std::tan(kPiL * (1.0L - 2.0L * transition) / 4.0L);
  long double k = t * t;
  double kd = static_cast<double>(k);
  long double r = std::pow(1.0 - kd * kd, 0.25);  // as the design rounds it
  long double e = (1.0L - r) / (2.0L * (1.0L + r));
  long double e4 = e * e * e * e;
  long double q = e + 2.0L * e * e4 + 15.0L * e * e4 * e4 + 150.0L * e * e4 * e4 * e4;
  long double theta2 = 0.0L, theta3 = 1.0L;
  for (int j = 0; j < 40; ++j) {
    theta2 += std::pow(q, static_cast<long double>(j * (j + 1)));
    if (j > 0) theta3 += 2.0L * std::pow(q, static_cast<long double>(j * j));
  }
  theta2 *= 2.0L * std::pow(q, 0.25L);
  long double kq = (theta2 / theta3) * (theta2 / theta3);
  long double quarter;
  snCnDn(0.0L, kq, &quarter);
  std::vector<long double> out;
  for (int i = 0; i < n; ++i) {
    long double u = 2.0L * (i + 1) * quarter / (2.0L * n + 1.0L);
    jacobi j = snCnDn(u, kq, &quarter);
    long double w = kq * j.sn * j.sn;
    long double x = std::sqrt((1.0L - w / k) * (1.0L - w * k)) / (1.0L + w);
    out.push_back((1.0L - x) / (1.0L + x));
  }
  return out;
}

TEST(DesignCoefficients, MatchesEllipticFunctionReference) {
  const struct {
    int n;
    double transition;
  } cases[] = {{6, 0.49}, {6, 0.24}, {1, 0.25}, {2, 0.1},  {3, 0.45}, {4, 0.05},
               {8, 0.3},  {12, 0.01}, {16, 0.2}, {6, 0.001}, {10, 0.4999}};
  for (const auto& c : cases) {
    auto [coefficients, err] = DesignCoefficients(c.n, c.transition);
    ASSERT_FALSE(err) << err.Message();
    ASSERT_EQ(coefficients.size(), static_cast<size_t>(c.n));
    std::vector<long double> ref = referenceDesign(c.n, c.transition);
    for (int i = 0; i < c.n; ++i) {
      // Relative to the distance from 1 too: near 1 the design's last
      // operations, (1 - x) / (x + 1), amplify the error of x.
      long double scale = std::fmin(std::fabs(ref[i]), std::fabs(1.0L - ref[i]));
      EXPECT_NEAR(static_cast<double>((coefficients[i] - ref[i]) / scale), 0.0, 1e-12)
          << "n=" << c.n << " transition=" << c.transition << " i=" << i
          << " design=" << Sprintf("%v", coefficients[i])
          << " reference=" << Sprintf("%v", static_cast<double>(ref[i]));
    }
  }
}

TEST(DesignCoefficients, CoilwarmDesignsRiseInsideTheUnitInterval) {
  const struct {
    double transition;
    double firstNear, lastNear;
  } cases[] = {{0.49, 0.01, 0.8}, {0.24, 0.02, 0.8}};
  for (const auto& c : cases) {
    auto [coefficients, err] = DesignCoefficients(6, c.transition);
    ASSERT_FALSE(err);
    ASSERT_EQ(coefficients.size(), 6u);
    EXPECT_NEAR(coefficients.front(), c.firstNear, c.firstNear * 0.5) << c.transition;
    EXPECT_NEAR(coefficients.back(), c.lastNear, 0.1) << c.transition;
    for (size_t i = 0; i < coefficients.size(); ++i) {
      EXPECT_GT(coefficients[i], 0.0);
      EXPECT_LT(coefficients[i], 1.0);
      if (i > 0) {
        EXPECT_GT(coefficients[i], coefficients[i - 1]) << c.transition << " " << i;
      }
    }
  }
}

// Frozen bits of the two designs the effect uses, to catch a change in the
// order of operations that the reference above cannot see (it agrees only to
// a few ulps). Made with g++ 12 and clang 14, glibc 2.36 (Debian 12) on an
// AMD EPYC (x86-64 with AVX2/FMA). glibc picks some libm variants by CPU at
// run time, so a mismatch on another machine may be libm rather than code:
// compare build against build there (scripts/dsp-compare.sh).
TEST(DesignCoefficients, CoilwarmDesignsMatchFrozenBits) {
  const struct {
    double transition;
    uint64_t bits[6];
  } cases[] = {
      {0.49, {0x3f8e357069960a8a, 0x3faf1e479c2c6fac, 0x3fc26ac7d769ab04,
            0x3fd1a25c9a91d253, 0x3fde7f721e9e97f1, 0x3fe91df28ec2d8ed}},
      {0.24, {0x3f956f8b69676a41, 0x3fb568534be17b23, 0x3fc81d718762ce0a,
            0x3fd5a24852d83f45, 0x3fe152b1ba67b24e, 0x3fea3ab583f40209}},
  };
  for (const auto& c : cases) {
    auto [coefficients, err] = DesignCoefficients(6, c.transition);
    ASSERT_FALSE(err);
    for (size_t i = 0; i < 6; ++i) {
      uint64_t bits;
      std::memcpy(&bits, &coefficients[i], sizeof bits);
      EXPECT_EQ(bits, c.bits[i])
          << Sprintf("transition %v coefficient %d: got %016x, frozen %016x", c.transition,
                     static_cast<int>(i), bits, c.bits[i])
          << " (frozen on an AMD EPYC with glibc 2.36; on another CPU or libm this may be a "
             "libm last-bit difference, not a code change)";
    }
  }
}

}  // namespace
}  // namespace corvex::dsp::hilbert
