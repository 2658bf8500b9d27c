#include "plugin/abi/host_objects.h"

#include "vst3/abi/funknown.h"

namespace corvex::iface {

void hostAddRef(void* unknown) {
  if (unknown) vst3::addRef(unknown);
}

void hostRelease(void* unknown) {
  if (unknown) vst3::release(unknown);
}

}  // namespace corvex::iface
