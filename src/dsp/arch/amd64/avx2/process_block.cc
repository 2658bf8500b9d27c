// AVX2 kernel: four samples per iteration, then up to three one at a time.
//
// This file is compiled for the baseline CPU; only the functions below carry
// target("avx2"), so the registration code that names this kernel runs on
// any CPU. The caller must check DetectCpuFeatures() before calling.
//
// The feed-forward products of four samples come from one 256-bit multiply
// each; the serial part (through y and d0) runs as scalar operations in the
// order of Section::ProcessSample, so every result is rounded the same way.
// target("avx2") does not enable FMA, and -ffp-contract=off forbids fusing in
// any case (scripts/check-no-fma.sh checks the objects).
#include "dsp/arch/kernels.h"

#if CORVEX_X86_64_KERNELS
#include <immintrin.h>

#define CORVEX_AVX2 __attribute__((target("avx2")))

namespace corvex::dsp::arch::avx2 {
namespace {

struct state {
  double d0;
  double d1;
};

// One sample from its feed-forward products; the serial part of the step.
CORVEX_AVX2 inline __attribute__((always_inline)) double step(const Coefficients& c, state& s,
                                                              double bx0, double bx1,
                                                              double bx2) {
  double y = bx0 + s.d0;
  s.d0 = (bx1 - (c.A1 * y)) + s.d1;
  s.d1 = bx2 - (c.A2 * y);
  return y;
}

}  // namespace

CORVEX_AVX2 BlockState processBlock(const Coefficients& c, double d0, double d1,
                                    std::span<double> samples) {
  const __m256d b0 = _mm256_set1_pd(c.B0);
  const __m256d b1 = _mm256_set1_pd(c.B1);
  const __m256d b2 = _mm256_set1_pd(c.B2);
  state s{d0, d1};
  double* p = samples.data();
  const size_t n = samples.size();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Products of four samples at once, read back one by one: the loads
    // are off the recurrence's critical path, lane shuffles would not be.
    alignas(32) double bx[3][4];
    const __m256d x = _mm256_loadu_pd(p + i);
    _mm256_store_pd(bx[0], _mm256_mul_pd(b0, x));
    _mm256_store_pd(bx[1], _mm256_mul_pd(b1, x));
    _mm256_store_pd(bx[2], _mm256_mul_pd(b2, x));
    for (int j = 0; j < 4; ++j) p[i + j] = step(c, s, bx[0][j], bx[1][j], bx[2][j]);
  }
  for (; i < n; ++i) {
    const double x = p[i];
    p[i] = step(c, s, c.B0 * x, c.B1 * x, c.B2 * x);
  }
  return {s.d0, s.d1};
}

}  // namespace corvex::dsp::arch::avx2

#endif  // CORVEX_X86_64_KERNELS
