// The factory object handed to the host (IPluginFactory).
#pragma once

#include "vst3/abi/factory.h"

namespace corvex::iface {

// The cached factory with one more reference, or a new one with a count of
// 1; null when allocation fails. Hosts obtain the factory from one thread;
// the cached pointer is not serialised against simultaneous first calls.
vst3::IPluginFactory* corvexGetPluginFactory();

}  // namespace corvex::iface
