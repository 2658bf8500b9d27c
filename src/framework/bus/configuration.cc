/*
 * Keeps audio and event buses in two separate lists and answers queries by media type, direction
 * and index. An index counts only buses of the requested direction, in the order they were added,
 * so it is not a position in the list. Single-bus queries and activation go through findBus, while
 * counts and channel totals walk a list directly.
 */
#include "framework/bus/configuration.h"

#include <utility>

#include "base/format.h"

namespace corvex::bus {

// A media type outside the two cases gets a shared empty list, so callers count zero buses and
// find none. It is static because a reference to it is returned.
const std::vector<Info>& Configuration::busesFor(MediaType mediaType) const {
  static const std::vector<Info> none;
  switch (mediaType) {
    case MediaType::kAudio: return audioBuses;
    case MediaType::kEvent: return eventBuses;
  }
  return none;
}

// The result points into the vector itself, so adding another bus of that media type may
// invalidate it.
const Info* Configuration::findBus(MediaType mediaType, Direction direction,
                                   int32_t index) const {
  if (index < 0) return nullptr;
  int32_t seen = 0;
  for (const Info& info : busesFor(mediaType)) {
    if (info.Direction != direction) continue;
    // For a list of input, output, input, input index 1 skips the output and returns the third
    // entry.
    if (seen == index) return &info;
    ++seen;
  }
  return nullptr;
}

Info* Configuration::findBus(MediaType mediaType, Direction direction, int32_t index) {
  // std::as_const selects the const overload; without it this function would call itself without
  // end.
  return const_cast<Info*>(std::as_const(*this).findBus(mediaType, direction, index));
}

int32_t Configuration::GetBusCount(MediaType mediaType, Direction direction) const {
  int32_t count = 0;
  for (const Info& info : busesFor(mediaType)) {
    if (info.Direction == direction) ++count;
  }
  return count;
}

std::optional<Info> Configuration::GetBusInfo(MediaType mediaType, Direction direction,
                                              int32_t index) const {
  const Info* info = findBus(mediaType, direction, index);
  if (!info) return std::nullopt;
  return info->snapshot();
}

Error Configuration::SetBusActive(MediaType mediaType, Direction direction, int32_t index,
                                  bool state) {
  Info* info = findBus(mediaType, direction, index);
  if (!info) {
    return Errorf("%w: mediaType=%d, direction=%d, index=%d", ErrBusNotFound,
                  static_cast<int32_t>(mediaType), static_cast<int32_t>(direction), index);
  }
  info->setActive(state);
  return Error();
}

int32_t Configuration::activeChannelCount(Direction direction) const {
  int32_t total = 0;
  for (const Info& info : audioBuses) {
    // Inactive buses add nothing: an active 2-channel input and an inactive 2-channel input total
    // 2.
    if (info.Direction == direction && info.Active()) total += info.ChannelCount;
  }
  return total;
}

int32_t Configuration::GetActiveInputChannelCount() const {
  return activeChannelCount(Direction::kInput);
}

int32_t Configuration::GetActiveOutputChannelCount() const {
  return activeChannelCount(Direction::kOutput);
}

bool Configuration::HasSidechain() const {
  for (const Info& info : audioBuses) {
    // The active flag is not consulted, so an auxiliary input counts even while it is switched
    // off.
    if (info.Direction == Direction::kInput && info.BusType == Type::kAux) return true;
  }
  return false;
}

Configuration& Configuration::AddAudioBus(Direction direction, int32_t channelCount,
                                          std::string name, Type busType, bool active) {
  audioBuses.push_back(
      newInfo(MediaType::kAudio, direction, channelCount, std::move(name), busType, active));
  // Returning the object itself lets calls be chained, as Stereo does.
  return *this;
}

Configuration& Configuration::AddEventBus(Direction direction, int32_t channelCount,
                                          std::string name, Type busType, bool active) {
  eventBuses.push_back(
      newInfo(MediaType::kEvent, direction, channelCount, std::move(name), busType, active));
  return *this;
}

std::unique_ptr<Configuration> Stereo() {
  auto config = std::make_unique<Configuration>();
  config->AddAudioBus(Direction::kInput, 2, "Stereo In")
      .AddAudioBus(Direction::kOutput, 2, "Stereo Out");
  return config;
}

}  // namespace corvex::bus
