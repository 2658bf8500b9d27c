// Deliberately broken processors of the test bundle, one fault each, for
// the validator's tests (scenario "broken"). Each is stereo in and out,
// output = input x Gain, with parameter 0 "Gain" (plain 0 to 1, default
// 0.5), apart from its fault:
//   kAllocates           allocates in every ProcessAudio call
//   kLocks               takes a std::mutex in every ProcessAudio call
//   kNanAt88k            outputs NaN at 88.2 kHz only
//   kStateIgnoresGain    plays the gain it last received by automation, so
//                        a loaded state sets the parameter but not the sound
//   kTextDoesNotReadBack shows the gain in percent but reads text as 0 to 1
//   kBlockSizeDependent  follows the input level once per block
//   kCrashesAt96k        raises SIGSEGV in ProcessAudio at 96 kHz only
//   kStateNeedsAChange   also parameter 1 "Room" (not automatable, default
//                        1): its gain is taken up only when a process call
//                        changes it, so a loaded state keeps the old sound
//   kLongerThanItsTail   an echo 50 ms later at half level (and so on),
//                        with a tail reported as 0
//   kStartsOffDefault    "Gain" reports default 0.5 and starts at 0.25
//   kWetAtMaximumOnly    works ((x[n] + x[n-1]) / 2 x Gain) only in blocks of
//                        the announced maximum, passes the input through
//                        in any other, and aborts on a maximum above 8192
// CORVEX_TESTPLUG_DELAY (samples at 48 kHz, up to 65536; as many
// milliseconds at every rate) delays the output of each (what it made,
// fault and all, comes out that much later) and reports it as latency.
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

enum class BrokenKind { kAllocates, kLocks, kNanAt88k, kStateIgnoresGain, kTextDoesNotReadBack, kBlockSizeDependent,
                        kCrashesAt96k, kStateNeedsAChange, kLongerThanItsTail, kStartsOffDefault, kWetAtMaximumOnly };

std::unique_ptr<corvex::plugin::Processor> newBrokenProcessor(BrokenKind kind);

}  // namespace testplug
