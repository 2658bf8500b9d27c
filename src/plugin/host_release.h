// Small helpers the bridge uses around host objects and diagnostics.
#pragma once

#include <string>

#include "plugin/wrapper.h"

namespace corvex::bridge {

// Releases the host's component handler held by the wrapper, if any.
void releaseComponentHandler(componentWrapper& wrapper);

// Writes one diagnostic line (already formatted, "corvex: " prefixed) to
// standard error with one write call.
void logLine(const std::string& text);

}  // namespace corvex::bridge
