#include "dsp/arch/cpu_features.h"

namespace corvex::dsp::arch {
namespace {

CpuFeatures detect() {
#if defined(__x86_64__) || defined(__i386__)
  // Needed when this runs from a static initialiser, before libgcc's own.
  __builtin_cpu_init();
  CpuFeatures features = kCpuNone;
  if (__builtin_cpu_supports("sse2")) features = features | kCpuSSE2;
  if (__builtin_cpu_supports("avx2")) features = features | kCpuAVX2;
  return features;
#else
  return kCpuNone;
#endif
}

}  // namespace

CpuFeatures DetectCpuFeatures() {
  static const CpuFeatures features = detect();
  return features;
}

}  // namespace corvex::dsp::arch
