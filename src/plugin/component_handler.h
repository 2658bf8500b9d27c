// The host's component handler held by a wrapper, and the notifications
// sent through it. No host function but addRef runs under handlerMu: host
// calls are made after unlocking, on a retained reference.
#pragma once

#include <string>

#include "plugin/wrapper.h"

namespace corvex::bridge {

// Holds `handler` (one reference) in place of the previous one. [main thread]
void setComponentHandler(componentWrapper& wrapper, void* handler);

// Drops the held handler, if any (final release).
void releaseComponentHandler(componentWrapper& wrapper);

// The held handler with one more reference for the caller, or null.
void* retainComponentHandler(componentWrapper& wrapper);

// restartComponent(kLatencyChanged) on the held handler; silent without one.
// [any thread]
void notifyLatencyChanged(componentWrapper& wrapper);

// Writes one diagnostic line (formatted, "corvex: " prefixed) to standard
// error with one write call.
void logLine(const std::string& text);

}  // namespace corvex::bridge
