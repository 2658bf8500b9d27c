// Start-up registration of the biquad block kernels.
#pragma once

namespace corvex::dsp::biquad {

// Registers the built-in kernels in arch::Global, in this order:
//   "avx2" (SIMD level 3, priority 20), "sse2" (1, 10), "generic" (0, 0).
// Call once from the module's start-up; later calls do nothing. Safe from a
// static initialiser (Global is constant-initialised) and from any thread.
// Registering never runs a kernel, so it is safe on any CPU.
void RegisterBuiltinKernels();

}  // namespace corvex::dsp::biquad
