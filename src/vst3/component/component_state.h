// The state operations behind the bridge's state entries: host stream in,
// blob through the component, host stream out. [main thread]
#pragma once

#include "vst3/bridge/wrapper.h"
#include "vst3/abi/types.h"

namespace corvex::bridge {

// IComponent setState: the host stream from its position to the end; a
// latency changed by the new state is announced to the host.
::vst3::tresult componentSetState(componentWrapper& w, void* stream);
// IComponent getState: the blob in one host write.
::vst3::tresult componentGetState(componentWrapper& w, void* stream);
// IEditController setState/getState: the editor's own state when the
// processor keeps one, otherwise the component blob.
::vst3::tresult controllerSetState(componentWrapper& w, void* stream);
::vst3::tresult controllerGetState(componentWrapper& w, void* stream);

}  // namespace corvex::bridge
