// The component object: one allocation answering for IComponent (with
// IPluginBase), IAudioProcessor, IEditController, IMidiMapping and IUnitInfo
// of one instance. It holds no behaviour beyond reference counting and
// interface dispatch; everything else goes to a bridge entry with the
// instance's handle id.
#pragma once

#include <cstdint>

namespace corvex::iface {

// A new object with a reference count of 1 for the handle id, or null when
// allocation fails. [any thread]
void* createComponent(uint64_t handleId);

}  // namespace corvex::iface
