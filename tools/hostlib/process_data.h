// A small builder of the host's ProcessData: owned channel buffers for each
// input and output bus, an optional transport (ProcessContext), and slots
// for automation and event lists.
//
//   hostlib::ProcessBlock block({2}, {2}, 512);   // stereo in, stereo out
//   block.data()->inputParameterChanges = changes.face();
//   audio->vtbl->process(audio, block.data());
//
// The buffers are allocated once here; a test may point channels elsewhere
// (or at null) through channelPointers(). Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/audio_processor.h"

namespace corvex::hostlib {

// A playing transport as hosts give it: 120 BPM in 4/4 from sample 0, with
// the flags for tempo, time signature, musical and bar position and
// continuous time. MoveTransport sets the position to `sample`.
void StartTransport(::vst3::ProcessContext* transport, double sampleRate);
void MoveTransport(::vst3::ProcessContext* transport, int64_t sample);

class ProcessBlock {
 public:
  // One bus per entry with that many channels of `samples` zeroed samples;
  // numSamples = samples, kSample32, kRealtime, no transport.
  ProcessBlock(std::vector<int32_t> inputChannels, std::vector<int32_t> outputChannels, int32_t samples);
  ProcessBlock(const ProcessBlock&) = delete;
  ProcessBlock& operator=(const ProcessBlock&) = delete;

  ::vst3::ProcessData* data() { return &data_; }
  // The transport; UseTransport(false) passes a null processContext.
  ::vst3::ProcessContext& transport() { return transport_; }
  void UseTransport(bool on) { data_.processContext = on ? &transport_ : nullptr; }

  // direction: 0 input, 1 output.
  ::vst3::AudioBusBuffers& bus(int direction, int index) { return buses_[direction][index]; }
  std::vector<float*>& channelPointers(int direction, int index) { return pointers_[direction][index]; }
  // The owned samples of one channel.
  std::vector<float>& samples(int direction, int bus, int channel) { return samples_[direction][bus][channel]; }
  // Writes `value` into every owned sample.
  void Fill(float value);

 private:
  ::vst3::ProcessData data_{};
  ::vst3::ProcessContext transport_{};
  std::vector<::vst3::AudioBusBuffers> buses_[2];
  std::vector<std::vector<float*>> pointers_[2];
  std::vector<std::vector<std::vector<float>>> samples_[2];
};

}  // namespace corvex::hostlib
