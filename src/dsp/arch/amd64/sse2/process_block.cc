// SSE2 kernel: two samples per iteration. The feed-forward products of both
// samples come from one packed multiply each; the serial part runs in the
// low lane with scalar SSE2 operations (the same instructions plain code
// uses), so every result is rounded exactly as in Section::ProcessSample.
#include "dsp/arch/kernels.h"

#if CORVEX_X86_64_KERNELS
#include <emmintrin.h>

namespace corvex::dsp::arch::sse2 {
namespace {

struct coeffs {
  __m128d b0, b1, b2, a1, a2;
};

// One sample from the low lanes of bx0 = B0*x, bx1 = B1*x, bx2 = B2*x;
// d0 and d1 live in low lanes too. Returns y in the low lane.
inline __attribute__((always_inline)) __m128d step(const coeffs& k, __m128d bx0, __m128d bx1,
                                                   __m128d bx2, __m128d& d0, __m128d& d1) {
  __m128d y = _mm_add_sd(bx0, d0);
  d0 = _mm_add_sd(_mm_sub_sd(bx1, _mm_mul_sd(k.a1, y)), d1);
  d1 = _mm_sub_sd(bx2, _mm_mul_sd(k.a2, y));
  return y;
}

}  // namespace

BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples) {
  const coeffs k{_mm_set1_pd(c.B0), _mm_set1_pd(c.B1), _mm_set1_pd(c.B2), _mm_set1_pd(c.A1),
                 _mm_set1_pd(c.A2)};
  __m128d s0 = _mm_set_sd(d0);
  __m128d s1 = _mm_set_sd(d1);
  double* p = samples.data();
  const size_t n = samples.size();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    __m128d x = _mm_loadu_pd(p + i);
    __m128d bx0 = _mm_mul_pd(k.b0, x);
    __m128d bx1 = _mm_mul_pd(k.b1, x);
    __m128d bx2 = _mm_mul_pd(k.b2, x);
    __m128d y0 = step(k, bx0, bx1, bx2, s0, s1);
    __m128d y1 = step(k, _mm_unpackhi_pd(bx0, bx0), _mm_unpackhi_pd(bx1, bx1),
                      _mm_unpackhi_pd(bx2, bx2), s0, s1);
    _mm_storeu_pd(p + i, _mm_unpacklo_pd(y0, y1));
  }
  if (i < n) {
    __m128d x = _mm_load_sd(p + i);
    __m128d y = step(k, _mm_mul_sd(k.b0, x), _mm_mul_sd(k.b1, x), _mm_mul_sd(k.b2, x), s0, s1);
    _mm_store_sd(p + i, y);
  }
  return {_mm_cvtsd_f64(s0), _mm_cvtsd_f64(s1)};
}

}  // namespace corvex::dsp::arch::sse2

#endif  // CORVEX_X86_64_KERNELS
