/*
 * Puts the built-in block kernels into the global registry under a once flag.
 */
#include "dsp/filter/biquad/kernels.h"

#include <mutex>

#include "dsp/arch/kernels.h"
#include "dsp/arch/registry.h"

namespace corvex::dsp::biquad {

void RegisterBuiltinKernels() {
  // constinit sets the flag before any dynamic initialisation, so a static initialiser can already
  // use it.
  static constinit std::once_flag once;
  std::call_once(once, [] {
#if CORVEX_X86_64_KERNELS
    arch::Global.Register("avx2", 3, 20, &arch::avx2::processBlock);
    arch::Global.Register("sse2", 1, 10, &arch::sse2::processBlock);
#endif
    arch::Global.Register("generic", 0, 0, &arch::generic::processBlock);
  });
}

}  // namespace corvex::dsp::biquad
