// The port layout of one processor as an LV2 plug-in. The binary and the
// Turtle generator both compute it with portLayout from a fresh processor of
// the class, so the indices in the Turtle are those the binary connects.
//
// Order: the main input bus's channels, the main output bus's channels, one
// control input per automatable parameter that is neither the program
// parameter nor read-only (registration order; a hidden one is kept off
// generic UIs but stays automatable, as on the VST 3 face), under the
// parameter's own symbol (made unique against the fixed port symbols by its
// ID), a latency output
// when the processor reports or announces latency, then the event input and
// output sequences when the processor has those buses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/plugin/processor.h"

namespace corvex::param {
class Parameter;
}

namespace corvex::lv2 {

// The rate the layout's processor is set up at: the Turtle is written once
// for every rate, so the binary decides its ports at the same one.
inline constexpr double kLayoutSampleRate = 48000.0;

enum class PortKind : uint8_t { kAudioIn, kAudioOut, kControlIn, kLatencyOut, kEventsIn, kEventsOut };

struct Port {
  PortKind kind = PortKind::kAudioIn;
  std::string symbol;  // unique within the plug-in, a C identifier
  std::string name;
  int32_t busIndex = 0;                  // audio: index among the audio buses of its direction
  int32_t channel = 0;                   // audio: channel in its bus
  param::Parameter* parameter = nullptr;  // control inputs; owned by the processor's registry
};

struct PortLayout {
  std::vector<Port> ports;
  int32_t audioIn = 0, audioOut = 0;  // channel counts of the main buses
  int32_t mainInputBus = -1, mainOutputBus = -1;
  bool latency = false;
  bool eventsIn = false, eventsOut = false;
};

// The layout of `processor`, whose registry is complete (the program
// parameter included, when `programParameter` is not 0 it is skipped), and
// which is initialised at kLayoutSampleRate (its latency decides the
// latency port). [creating thread]
PortLayout portLayout(plugin::Processor& processor, const param::Parameter* programParameter);

}  // namespace corvex::lv2
