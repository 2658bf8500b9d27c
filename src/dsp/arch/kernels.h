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
//
// Whether the x86-64 kernels exist is decided here alone, by the compiler's
// target: their sources are always compiled and are empty elsewhere, so an
// x86-64 slice of a universal macOS build gets them even when the build
// system runs on another processor.
#pragma once

#include "dsp/arch/registry.h"

#if defined(__x86_64__) || defined(_M_X64)
#define CORVEX_X86_64_KERNELS 1
#else
#define CORVEX_X86_64_KERNELS 0
#endif

namespace corvex::dsp::arch {

namespace generic {
BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples);
}  // namespace generic

#if CORVEX_X86_64_KERNELS
namespace sse2 {
BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples);
}  // namespace sse2

namespace avx2 {
BlockState processBlock(const Coefficients& c, double d0, double d1, std::span<double> samples);
}  // namespace avx2
#endif

}  // namespace corvex::dsp::arch
