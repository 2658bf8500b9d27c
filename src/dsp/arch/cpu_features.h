// Processor features that decide which kernels may run.
//
// DetectCpuFeatures() asks the CPU once (with __builtin_cpu_supports, which
// also checks that the operating system saves the wide registers) and
// remembers the answer. Tests pass a hand-made mask to OpRegistry::Lookup
// instead, to see what a CPU without a feature would get.
#pragma once

#include <cstdint>

namespace corvex::dsp::arch {

enum CpuFeatures : uint32_t {
  kCpuNone = 0,
  kCpuSSE2 = 1u << 0,
  kCpuAVX2 = 1u << 1,
};

constexpr CpuFeatures operator|(CpuFeatures a, CpuFeatures b) {
  return static_cast<CpuFeatures>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// The features of the CPU this process runs on (detected once).
CpuFeatures DetectCpuFeatures();

// The highest kernel SIMD level a CPU with `features` can run: 3 with AVX2,
// 1 with SSE2, otherwise 0. A kernel runs if its level is at most this.
constexpr int MaxSIMDLevel(CpuFeatures features) {
  if ((features & kCpuAVX2) && (features & kCpuSSE2)) return 3;
  if (features & kCpuSSE2) return 1;
  return 0;
}

}  // namespace corvex::dsp::arch
