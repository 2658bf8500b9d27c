// The three biquad block kernels. Each applies, sample by sample and in
// order, exactly the operations of biquad::Section::ProcessSample:
//
//     y  = B0*x + d0
//     d0 = (B1*x - A1*y) + d1
//     d1 = B2*x - A2*y
//
// so all three give the same bits. They differ only in unrolling: generic
// and sse2 take two samples per iteration, avx2 four. The recurrence through
// y and d0 is serial, so the vector units only form the feed-forward products
// B0*x, B1*x, B2*x of several samples at once; each product is still rounded
// on its own.
//
// avx2::processBlock may run only where DetectCpuFeatures() reports AVX2.
#pragma once

#include "dsp/arch/registry.h"

namespace corvex::dsp::arch {

namespace generic {
BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples);
}  // namespace generic

#if defined(__x86_64__)
namespace sse2 {
BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples);
}  // namespace sse2

namespace avx2 {
BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples);
}  // namespace avx2
#endif

}  // namespace corvex::dsp::arch
