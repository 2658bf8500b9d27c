// What a render's settings do to the latency. A host that loads a project
// sends the plug-in its values before playing, and reads the latency once
// they are in: a plug-in whose latency follows a parameter knows it only
// then.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "corvex/automation.h"
#include "hostlib/session.h"

namespace corvex::cli {

// Sends the points at sample 0 (the --set values and automation there) to
// a started session in a call of no samples, as a host flushes parameters.
// When the latency the plug-in reports then differs from before, processing
// is restarted (setActive off and on), as a host does for kLatencyChanged.
// *latency is the latency the render compensates.
Error SendStartValues(hostlib::Session& session, const std::vector<AutomationPoint>& points, double rate,
                      int32_t maxBlock, uint32_t* latency);

}  // namespace corvex::cli
