// The host's component handler held by a wrapper, and the notifications
// sent through it. No host function but addRef runs under handlerMu: host
// calls are made after unlocking, on a retained reference.
#pragma once

#include <string>

#include "base/error.h"
#include "vst3/bridge/wrapper.h"

namespace corvex::bridge {

// Holds `handler` (one reference) in place of the previous one. [main thread]
void setComponentHandler(componentWrapper& wrapper, void* handler);

// Drops the held handler, if any (final release).
void releaseComponentHandler(componentWrapper& wrapper);

// The held handler with one more reference for the caller, or null.
void* retainComponentHandler(componentWrapper& wrapper);

// restartComponent(kLatencyChanged) on the held handler; silent without one.
// While notifications are held it is queued and sent when the last hold
// ends. [any thread]
void notifyLatencyChanged(componentWrapper& wrapper);

// Holds the instance's notifications for the scope of an entry that calls
// the processor under a lock of ours: a host answering restartComponent
// with setActive must find the lock free. Declare it before the lock, so
// the queued notification goes after unlocking, before the entry returns.
class heldNotifications {
 public:
  explicit heldNotifications(componentWrapper& wrapper);
  ~heldNotifications();
  heldNotifications(const heldNotifications&) = delete;
  heldNotifications& operator=(const heldNotifications&) = delete;

 private:
  componentWrapper& wrapper_;
};

// setDirty(true) through IComponentHandler2, for the editor's own state.
// "not implemented" without a handler, for a handler without
// IComponentHandler2, and for any result but kResultOk. [UI thread]
Error markEditorDirty(componentWrapper& wrapper);

// The host's beginEdit, performEdit and endEdit for an editor's gesture:
// "not implemented" without a handler, "host beginEdit returned %d" (and so
// on) for any result but kResultOk. [UI thread]
Error notifyParamBeginEdit(componentWrapper& wrapper, uint32_t id);
Error notifyParamPerformEdit(componentWrapper& wrapper, uint32_t id, double normalized);
Error notifyParamEndEdit(componentWrapper& wrapper, uint32_t id);

// Writes one diagnostic line (formatted, "corvex: " prefixed) to standard
// error with one write call.
void logLine(const std::string& text);

}  // namespace corvex::bridge
