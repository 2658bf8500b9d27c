/*
 * Builds the transport and audio buffers for process calls. StartTransport sets tempo, meter and
 * flags, and MoveTransport then derives the musical position from them for a given sample.
 * ProcessBlock owns its samples and chains pointers to them: data_ points at buses_, buses_ at
 * pointers_, pointers_ at samples_.
 */
#include "hostlib/process_data.h"

#include <algorithm>
#include <cmath>

namespace corvex::hostlib {

void StartTransport(::vst3::ProcessContext* t, double sampleRate) {
  *t = {};
  t->state = ::vst3::kPlaying | ::vst3::kTempoValid | ::vst3::kTimeSigValid | ::vst3::kProjectTimeMusicValid |
             ::vst3::kBarPositionValid | ::vst3::kContTimeValid;
  t->sampleRate = sampleRate;
  t->tempo = 120;
  t->timeSigNumerator = 4;
  t->timeSigDenominator = 4;
}

void MoveTransport(::vst3::ProcessContext* t, int64_t sample) {
  t->projectTimeSamples = sample;
  t->continousTimeSamples = sample;
  // Quarter notes since the start; a bar of 4/4 is four of them.
  t->projectTimeMusic = t->sampleRate > 0 ? static_cast<double>(sample) / t->sampleRate * t->tempo / 60.0 : 0;
  // Bar length in quarter notes: 4/4 gives 4, 6/8 gives 3. At 48000 Hz and tempo 120, sample
  // 120000 is 2.5 s or 5 quarters, so the 4/4 bar starts at 4.
  const double quarters = 4.0 * t->timeSigNumerator / std::max(t->timeSigDenominator, 1);
  t->barPositionMusic = std::floor(t->projectTimeMusic / quarters) * quarters;
}

ProcessBlock::ProcessBlock(std::vector<int32_t> inputChannels, std::vector<int32_t> outputChannels, int32_t samples) {
  const std::vector<int32_t>* layout[2] = {&inputChannels, &outputChannels};
  for (int d = 0; d < 2; ++d) {
    const size_t n = layout[d]->size();
    buses_[d].resize(n);
    pointers_[d].resize(n);
    samples_[d].resize(n);
    for (size_t b = 0; b < n; ++b) {
      const int32_t channels = (*layout[d])[b];
      // max keeps a negative block size from turning into a huge vector; numSamples still carries
      // the value as given.
      samples_[d][b].assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(std::max(samples, 0))));
      // The outer vectors were sized above, so no later growth in this loop moves the storage
      // these pointers name.
      for (auto& ch : samples_[d][b]) pointers_[d][b].push_back(ch.data());
      buses_[d][b] = {};
      buses_[d][b].numChannels = channels;
      buses_[d][b].channelBuffers32 = pointers_[d][b].data();
    }
  }
  data_.processMode = ::vst3::kRealtime;
  data_.symbolicSampleSize = ::vst3::kSample32;
  data_.numSamples = samples;
  data_.numInputs = static_cast<int32_t>(buses_[0].size());
  data_.numOutputs = static_cast<int32_t>(buses_[1].size());
  data_.inputs = buses_[0].empty() ? nullptr : buses_[0].data();
  data_.outputs = buses_[1].empty() ? nullptr : buses_[1].data();
}

void ProcessBlock::Fill(float value) {
  for (auto& dir : samples_) {
    for (auto& bus : dir) {
      for (auto& ch : bus) std::fill(ch.begin(), ch.end(), value);
    }
  }
}

}  // namespace corvex::hostlib
