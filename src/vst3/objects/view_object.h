// The plug-view object: one allocation answering for IPlugView and, when
// its editor scales, IPlugViewContentScaleSupport. It holds a reference on
// the component object that made it and, once set, on the host's frame;
// everything else goes to a view entry with the view's bridge handle.
#pragma once

#include <cstdint>

namespace vst3 {
struct ViewRect;
}

namespace corvex::iface {

// A new view for the component (its controller face and handle id), or null
// when the component offers no editor. Does not check the view's name.
// [UI thread]
void* createPlugView(void* controller, uint64_t componentHandle);

// The frame's resizeView(view, rect), with the frame and the view held for
// the call; kResultFalse without a frame. [UI thread]
int32_t requestPlugViewResize(void* view, ::vst3::ViewRect* rect);

// Lets go of the frame and the component and frees the view object; after
// the host's last release, once its bridge is done with it. [any thread]
void finishPlugView(void* view);

// The host frame the view holds, or null. [UI thread]
void* plugViewFrame(void* view);

}  // namespace corvex::iface
