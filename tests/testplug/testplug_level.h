// The test bundle's audible processor, for rendering tests: stereo in and
// out, output = delayed input x Level + Offset, sample by sample.
//   parameter 0 "Level" ("Lvl"), unit "x", plain 0 to 2, default 1
//   parameter 1 "Offset" ("Ofs"), plain -1 to 1, default 0
// Read from the environment when a processor is created (test bundle only):
//   CORVEX_TESTPLUG_DELAY  delay in samples (0 to 65536), reported as latency
//   CORVEX_TESTPLUG_TAIL   tail in samples; -1 reports an infinite tail
//   CORVEX_TESTPLUG_SLOW   microseconds to sleep in every ProcessAudio call
//   CORVEX_TESTPLUG_CROWD  1 adds parameters 10..33 "Band N Gain", 40 and 41
//                          both "Mix", 50 "Meter" (read-only), 51 and 52
//                          both "Depth" (51 read-only), 60 "Shape" (a
//                          list: Sine, Square, Saw) and 61 "Oversampling"
//                          (1x, 2x, 4x), which leave the sound alone
// Its custom state is the three bytes 'L', 'V', 1.
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

std::unique_ptr<corvex::plugin::Processor> newLevelProcessor();

}  // namespace testplug
