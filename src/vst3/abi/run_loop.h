// IRunLoop: the Linux host's main-thread loop, offered by its IPlugFrame,
// with the timer and file-descriptor handlers registered on it.
#pragma once

#include "vst3/abi/funknown.h"

namespace vst3 {

// On Linux a plug-in has no event loop of its own to rely on, so it queries the host's frame for
// IRunLoop and registers handlers there. The loop then calls back onFDIsSet when a watched
// descriptor is ready, or onTimer at each interval. Handlers are interface objects that the
// plug-in implements, and each registration is undone by passing the same handler pointer.
struct IEventHandlerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  void (*onFDIsSet)(void* self, FileDescriptor fd);
};
static_assert(offsetof(IEventHandlerVtbl, onFDIsSet) == 3 * sizeof(void*));
static_assert(sizeof(IEventHandlerVtbl) == 4 * sizeof(void*));

struct IEventHandler {
  const IEventHandlerVtbl* vtbl;
};

struct ITimerHandlerVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  void (*onTimer)(void* self);
};
static_assert(offsetof(ITimerHandlerVtbl, onTimer) == 3 * sizeof(void*));
static_assert(sizeof(ITimerHandlerVtbl) == 4 * sizeof(void*));

struct ITimerHandler {
  const ITimerHandlerVtbl* vtbl;
};

struct IRunLoopVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*registerEventHandler)(void* self, IEventHandler* handler, FileDescriptor fd);
  // Takes no descriptor, so a handler registered for several cannot name just one of them here.
  tresult (*unregisterEventHandler)(void* self, IEventHandler* handler);
  // The interval is an unsigned 64-bit count of milliseconds; 40 gives about 25 calls per second.
  tresult (*registerTimer)(void* self, ITimerHandler* handler, TimerInterval milliseconds);
  tresult (*unregisterTimer)(void* self, ITimerHandler* handler);
};
static_assert(offsetof(IRunLoopVtbl, registerEventHandler) == 3 * sizeof(void*));
static_assert(offsetof(IRunLoopVtbl, unregisterEventHandler) == 4 * sizeof(void*));
static_assert(offsetof(IRunLoopVtbl, registerTimer) == 5 * sizeof(void*));
static_assert(offsetof(IRunLoopVtbl, unregisterTimer) == 6 * sizeof(void*));
static_assert(sizeof(IRunLoopVtbl) == 7 * sizeof(void*));

struct IRunLoop {
  const IRunLoopVtbl* vtbl;
};

}  // namespace vst3
