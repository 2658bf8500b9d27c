// Plain C++ kernel: two samples per iteration, then the odd one.
#include "dsp/arch/kernels.h"

namespace corvex::dsp::arch::generic {
namespace {

// Carries the filter memory by reference from one sample to the next.
struct state {
  double d0;
  double d1;
};

inline double step(const Coefficients& c, state& s, double x) {
  double y = (c.B0 * x) + s.d0;
  // d0 takes the old d1, so it must be updated before d1 is overwritten.
  s.d0 = ((c.B1 * x) - (c.A1 * y)) + s.d1;
  s.d1 = (c.B2 * x) - (c.A2 * y);
  return y;
}

}  // namespace

BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples) {
  state s{d0, d1};
  double* p = samples.data();
  const size_t n = samples.size();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    p[i] = step(c, s, p[i]);
    p[i + 1] = step(c, s, p[i + 1]);
  }
  // With five samples the loop ends at i = 4 and this filters p[4].
  if (i < n) p[i] = step(c, s, p[i]);
  return {s.d0, s.d1};
}

}  // namespace corvex::dsp::arch::generic
