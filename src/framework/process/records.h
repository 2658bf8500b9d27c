// Plain records of the processing path: the host's setup, one automation
// point, the host transport of a block, channel views and per-bus views.
//
// API (thread / state): plain values; whoever holds one may read and write it.
//   ProcessSetup                   copy of the host's VST 3 ProcessSetup
//   ParameterChange                one automation point as the host sent it
//   TransportInfo                  host transport; a field whose mark is false holds 0
//   TransportInfo::GetSamplesPerBeat(sampleRate)            [any thread; pure]
//   ChannelView                    samples of one channel (length + float*)
//   BusBuffers                     one bus's channel views and its bus snapshot
//   busBufferViews(config, dir) -> {buses, channelCount}    [setup thread; allocates]
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/bus/configuration.h"

namespace corvex::process {

// Same fields as the host structure (bytes 0, 4, 8, 16).
struct ProcessSetup {
  int32_t ProcessMode = 0;
  int32_t SymbolicSampleSize = 0;
  int32_t MaxSamplesPerBlock = 0;
  double SampleRate = 0.0;  // Hz
};

struct ParameterChange {
  uint32_t ParamID = 0;
  double Value = 0.0;        // normalized, exactly as sent (not clamped)
  int64_t SampleOffset = 0;  // from the block start; the host's int32 widened
};

struct TransportInfo {
  bool IsPlaying = false;
  bool IsRecording = false;
  bool IsCycling = false;
  double Tempo = 0.0;  // beats per minute
  int32_t TimeSigNumerator = 0;
  int32_t TimeSigDenominator = 0;
  double ProjectTimeMusic = 0.0;  // quarter notes
  double BarPositionMusic = 0.0;  // quarter notes
  double CycleStartMusic = 0.0;   // quarter notes
  double CycleEndMusic = 0.0;     // quarter notes
  int64_t ProjectTimeSamples = 0;
  int64_t ContinuousTimeSamples = 0;
  int32_t SamplesToNextClock = 0;
  bool HasTempo = false;
  bool HasTimeSignature = false;
  bool HasMusicalTime = false;
  bool HasBarPosition = false;
  bool HasCycle = false;
  bool HasContinuousTime = false;

  // 60 / Tempo * sampleRate with a valid positive tempo, else 0.
  double GetSamplesPerBeat(double sampleRate) const;
};

// One channel's samples in a host buffer; valid only during the process
// call that made it.
using ChannelView = std::span<float>;

// One bus in the current block or chunk. Channels is a view into the
// context's flattened Input/Output array (or the component's chunk array),
// so mapping a bus never copies or allocates; it is empty while the bus is
// not mapped. BusInfo is the snapshot taken at setup and shares the bus's
// live activation flag.
struct BusBuffers {
  std::span<ChannelView> Channels;
  bus::Info BusInfo;
};

// The views of every audio bus of one direction, in bus order, with empty
// Channels, and the sum of their ChannelCount (active or not).
struct BusBufferViews {
  std::vector<BusBuffers> buses;
  int32_t channelCount = 0;
};
BusBufferViews busBufferViews(const bus::Configuration& config, bus::Direction direction);

}  // namespace corvex::process
