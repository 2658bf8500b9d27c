// Test processors with the habits of plug-ins a host meets elsewhere, for
// the corvex tool's render tests (scenario "render"):
//   latency follows  stereo in and out, output = input delayed by parameter
//                    0 "Delay" (0 to 1000 samples, whole samples), and that
//                    delay reported as its latency
//   instrument       stereo out, a note input and no audio input: each note
//                    sounds velocity x sin(2 pi f t) from its note-on to its
//                    note-off at its own sample (f of the equal-tempered note,
//                    A4 = 440 Hz; t from the note-on), the notes summed
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

std::unique_ptr<corvex::plugin::Processor> newLatencyFollowsProcessor();
std::unique_ptr<corvex::plugin::Processor> newInstrumentProcessor();

}  // namespace testplug
