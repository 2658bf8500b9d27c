/*
 * Lets a host's run loop drive a view's periodic callback. Starting asks the view's frame for a
 * run loop, builds a reference-counted handler around the callback handle and registers it; a tick
 * passes that handle to the bridge. Stopping clears the handle, unregisters, and gives up the
 * references on the loop and on the handler. The atomic handle doubles as the stopped flag,
 * because the host may still hold the handler and tick it afterwards.
 */
#include "vst3/objects/timer_object.h"

#include <atomic>
#include <new>

#include "vst3/objects/host_objects.h"
#include "vst3/objects/view_object.h"
#include "vst3/bridge/bridge.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/run_loop.h"

namespace corvex::iface {

namespace {

struct TimerObject {
  // Has to stay first: the host gets this object's address as an ITimerHandler and finds the table
  // there.
  const vst3::ITimerHandlerVtbl* vtbl;
  void* runLoop;  // the reference obtained from the frame's query
  std::atomic<uint32_t> refCount;
  std::atomic<uint64_t> callbackHandle;  // 0 once stopped
};

TimerObject* timer(void* self) { return static_cast<TimerObject*>(self); }

// Frees the object at zero but does not release runLoop; stopPlugViewTimer does that, or
// startPlugViewTimer when registration fails.
uint32_t dropCount(TimerObject* t) {
  uint32_t count = t->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete t;
  return count;
}

// [any thread]
vst3::tresult timer_query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr || iid == nullptr) return vst3::kInvalidArgument;
  if (vst3::kFUnknownIID.matches(iid) || vst3::kITimerHandlerIID.matches(iid)) {
    timer(self)->refCount.fetch_add(1, std::memory_order_relaxed);
    *out = self;
    return vst3::kResultOk;
  }
  *out = nullptr;
  return vst3::kNoInterface;
}
uint32_t timer_add_ref(void* self) { return timer(self)->refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
uint32_t timer_release(void* self) { return dropCount(timer(self)); }

// [the run loop's thread]
void timer_tick(void* self) {
  TimerObject* t = timer(self);
  uint64_t handle = t->callbackHandle.load(std::memory_order_acquire);
  if (handle == 0) return;
  // Keeps the object alive if the timer is stopped during the callback, which drops the creator's
  // reference.
  t->refCount.fetch_add(1, std::memory_order_relaxed);
  BridgePlugViewTimerTick(handle);
  dropCount(t);
}

constexpr vst3::ITimerHandlerVtbl timer_vtable = {timer_query, timer_add_ref, timer_release, timer_tick};

const vst3::IRunLoopVtbl* loopTable(void* loop) { return static_cast<vst3::IRunLoop*>(loop)->vtbl; }

}  // namespace

void* startPlugViewTimer(void* view, uint64_t callbackHandle, uint64_t milliseconds) {
  void* frame = plugViewFrame(view);
  if (frame == nullptr) return nullptr;
  const auto* frameTable = static_cast<vst3::FUnknown*>(frame)->vtbl;
  if (frameTable == nullptr || frameTable->queryInterface == nullptr) return nullptr;
  void* loop = nullptr;
  if (frameTable->queryInterface(frame, vst3::kIRunLoopIID.bytes, &loop) != vst3::kResultOk || loop == nullptr) {
    return nullptr;
  }
  auto* t = new (std::nothrow) TimerObject{};
  if (t == nullptr) {
    hostRelease(loop);
    return nullptr;
  }
  t->vtbl = &timer_vtable;
  t->runLoop = loop;
  t->refCount.store(1, std::memory_order_relaxed);
  // Set before registration, since a tick may come as soon as the host knows the timer, and 0
  // would be taken as stopped.
  t->callbackHandle.store(callbackHandle, std::memory_order_release);
  const vst3::IRunLoopVtbl* lt = loopTable(loop);
  if (lt != nullptr && lt->registerTimer != nullptr &&
      lt->registerTimer(loop, reinterpret_cast<vst3::ITimerHandler*>(t), milliseconds) == vst3::kResultOk) {
    return t;
  }
  // Cleared in case the host kept a reference despite refusing; a later tick then does nothing.
  t->callbackHandle.store(0, std::memory_order_release);
  dropCount(t);
  hostRelease(loop);
  return nullptr;
}

void stopPlugViewTimer(void* self) {
  TimerObject* t = timer(self);
  t->callbackHandle.store(0, std::memory_order_release);
  void* loop = t->runLoop;
  const vst3::IRunLoopVtbl* lt = loopTable(loop);
  // The creator's reference is still held here, so the host can release its own during the call
  // without freeing the object.
  if (lt != nullptr && lt->unregisterTimer != nullptr) lt->unregisterTimer(loop, reinterpret_cast<vst3::ITimerHandler*>(t));
  hostRelease(loop);
  dropCount(t);
}

}  // namespace corvex::iface
