// Host timers: a small ITimerHandler object registered with the IRunLoop the
// host's frame offers (the usual case on Linux). Each tick calls
// BridgePlugViewTimerTick with the callback handle it was made for.
#pragma once

#include <cstdint>

namespace corvex::iface {

// Registers a timer with the run loop of the view's frame; null when the
// view has no frame, the frame offers no IRunLoop or the run loop refuses.
// [UI thread]
void* startPlugViewTimer(void* view, uint64_t callbackHandle, uint64_t milliseconds);

// Unregisters and drops the timer; a tick the host still delivers does
// nothing. [UI thread]
void stopPlugViewTimer(void* timer);

}  // namespace corvex::iface
