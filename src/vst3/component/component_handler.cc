/*
 * Keeps one counted reference to the host's handler per wrapper and sends latency changes, dirty
 * marks and parameter edits through it. Each send takes its own reference under the shared lock
 * and calls the host unlocked, so a swap meanwhile cannot free the handler in use. Latency changes
 * can wait behind a hold count; edits and dirty marks go at once.
 */
#include "vst3/component/component_handler.h"

#include <mutex>

#include "base/format.h"
#include "platform/stderr.h"
#include "vst3/objects/host_objects.h"
#include "vst3/errors.h"

namespace corvex::bridge {

void setComponentHandler(componentWrapper& wrapper, void* handler) {
  // Counted before the swap, so setting the same handler again cannot drop its last reference.
  iface::hostAddRef(handler);
  void* previous;
  {
    std::unique_lock lock(wrapper.handlerMu);
    previous = wrapper.componentHandler;
    wrapper.componentHandler = handler;
  }
  // Outside the lock, since a release may run host code that comes back for handlerMu.
  iface::hostRelease(previous);
}

void releaseComponentHandler(componentWrapper& wrapper) { setComponentHandler(wrapper, nullptr); }

void* retainComponentHandler(componentWrapper& wrapper) {
  std::shared_lock lock(wrapper.handlerMu);
  void* handler = wrapper.componentHandler;
  // Still under the lock: after it, a swap could release the last reference first.
  iface::hostAddRef(handler);
  return handler;
}

namespace {
// Sends a queued latency notification, once. The mark is set before the
// hold count is read, and taken after the count is lowered: one of the two
// sides always sees the other.
void deliverPending(componentWrapper& wrapper) {
  // The exchange lets one caller win, and several queued changes become one notification.
  if (!wrapper.latencyPending.exchange(false)) return;
  void* handler = retainComponentHandler(wrapper);
  // The mark is already taken, so a handler set later does not get this notification.
  if (handler == nullptr) return;
  iface::componentHandlerLatencyChanged(handler);
  iface::hostRelease(handler);
}
}  // namespace

void notifyLatencyChanged(componentWrapper& wrapper) {
  wrapper.latencyPending.store(true);
  if (wrapper.notificationHolds.load() > 0) return;
  deliverPending(wrapper);
}

heldNotifications::heldNotifications(componentWrapper& wrapper) : wrapper_(wrapper) {
  wrapper_.notificationHolds.fetch_add(1);
}

heldNotifications::~heldNotifications() {
  // fetch_sub returns the count before it: of two holds, the first to end gets 2 and sends
  // nothing, the second gets 1 and delivers.
  if (wrapper_.notificationHolds.fetch_sub(1) == 1) deliverPending(wrapper_);
}

namespace {
// Runs `call` on a retained handler, released after the call.
template <class Call>
Error onRetainedHandler(componentWrapper& wrapper, const char* what, Call&& call) {
  void* handler = retainComponentHandler(wrapper);
  if (handler == nullptr) return vst3::MakeError(vst3::ErrNotImplemented);
  int32_t result = call(handler);
  iface::hostRelease(handler);
  if (result == 0) return Error();
  // A beginEdit result of 1 reads "host beginEdit returned 1".
  return Errorf("host %s returned %d", what, result);
}
}  // namespace

Error markEditorDirty(componentWrapper& wrapper) {
  void* handler = retainComponentHandler(wrapper);
  if (handler == nullptr) return vst3::MakeError(vst3::ErrNotImplemented);
  int32_t result = iface::componentHandler_setDirty(handler);
  iface::hostRelease(handler);
  return result == 0 ? Error() : vst3::MakeError(vst3::ErrNotImplemented);
}

Error notifyParamBeginEdit(componentWrapper& wrapper, uint32_t id) {
  return onRetainedHandler(wrapper, "beginEdit",
                           [&](void* h) { return iface::componentHandler_beginEdit(h, id); });
}

Error notifyParamPerformEdit(componentWrapper& wrapper, uint32_t id, double normalized) {
  return onRetainedHandler(wrapper, "performEdit",
                           [&](void* h) { return iface::componentHandler_performEdit(h, id, normalized); });
}

Error notifyParamEndEdit(componentWrapper& wrapper, uint32_t id) {
  return onRetainedHandler(wrapper, "endEdit", [&](void* h) { return iface::componentHandler_endEdit(h, id); });
}

void logLine(const std::string& text) {
  // Passed on unchanged, so the prefix must already be in the text.
  platform::WriteStderr(text);
}

}  // namespace corvex::bridge
