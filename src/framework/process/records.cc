/*
 * Computes the length of a beat in samples and prepares one record per audio bus, with no channels
 * mapped yet.
 */
#include "framework/process/records.h"

namespace corvex::process {

double TransportInfo::GetSamplesPerBeat(double sampleRate) const {
  // Negated so that a NaN tempo also gives 0; a tempo of 120 at 48000 Hz gives 24000.
  if (!HasTempo || !(Tempo > 0)) return 0;
  return 60 / Tempo * sampleRate;
}

BusBufferViews busBufferViews(const bus::Configuration& config, bus::Direction direction) {
  BusBufferViews views;
  const int32_t count = config.GetBusCount(bus::MediaType::kAudio, direction);
  views.buses.resize(static_cast<size_t>(count));
  for (int32_t j = 0; j < count; ++j) {
    // Present by construction: j is below the count of that direction.
    views.buses[static_cast<size_t>(j)].BusInfo =
        *config.GetBusInfo(bus::MediaType::kAudio, direction, j);
    views.channelCount += views.buses[static_cast<size_t>(j)].BusInfo.ChannelCount;
  }
  return views;
}

}  // namespace corvex::process
