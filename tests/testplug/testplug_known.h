// Test processors with a known answer, for the analyzer's tests (scenario
// "analysis"). All are stereo in and out and process each channel alike.
//   cubic    y = x - x^3 / 3: a pure third harmonic (a sine of peak A gives
//            the fundamental A - A^3/4 and the third harmonic A^3/12)
//   lowpass  a one-pole lowpass y[n] = (1 - a) x[n] + a y[n-1] with
//            a = exp(-2 pi fc / rate); parameter 0 "Cutoff", plain 100 to
//            10000 Hz, default 1000 Hz
//   tube     half gain through a 1 kHz one-pole lowpass, with latency
//            (CORVEX_TESTPLUG_DELAY, default 100), a DC (CORVEX_TESTPLUG_DC,
//            default -4e-6) and noise that differs per instance
//            (CORVEX_TESTPLUG_NOISE RMS, default 1e-6) and a bias settling
//            from CORVEX_TESTPLUG_SETTLE (default 0) as exp(-n / 48000)
//   gate     passes samples of magnitude CORVEX_TESTPLUG_GATE (8e-4) and more
//   silent   puts out zeros
//   block convolver  (x[n] + x[n-1]) / 2 in blocks of the announced maximum,
//            the input copied through in any other block
//   lookahead  the input delayed by parameter 0 "Lookahead" (0 to 1000
//            samples, continuous, default 100), its latency, announced with
//            restartComponent(kLatencyChanged); CORVEX_TESTPLUG_MOVE ("once",
//            "again", "unannounced") grows it by 64 samples 20000 samples
//            into processing (once per instance, in every activation, or
//            once without announcing it)
#pragma once

#include <memory>

#include "framework/plugin/processor.h"

namespace testplug {

std::unique_ptr<corvex::plugin::Processor> newCubicProcessor();
std::unique_ptr<corvex::plugin::Processor> newLowpassProcessor();
std::unique_ptr<corvex::plugin::Processor> newTubeProcessor();
std::unique_ptr<corvex::plugin::Processor> newGateProcessor();
std::unique_ptr<corvex::plugin::Processor> newSilentProcessor();
std::unique_ptr<corvex::plugin::Processor> newBlockConvolverProcessor();
std::unique_ptr<corvex::plugin::Processor> newLookaheadProcessor();

}  // namespace testplug
