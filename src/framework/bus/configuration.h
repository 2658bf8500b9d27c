// A processor's whole bus layout.
//
// API (thread / state):
//   ErrBusNotFound                         "bus not found"
//   Configuration::busesFor(media)         the list for a media type   [any thread]
//   Configuration::findBus(media, dir, i)  bus or null                 [any thread]
//   Configuration::GetBusCount(media, dir)                             [any thread]
//   Configuration::GetBusInfo(media, dir, i) -> optional snapshot      [any; allocates]
//   Configuration::SetBusActive(media, dir, i, state) -> Error         [control thread]
//   Configuration::GetActiveInputChannelCount(),
//   Configuration::GetActiveOutputChannelCount()                       [any thread]
//   Configuration::HasSidechain()                                      [any thread]
//   Configuration::AddAudioBus / AddEventBus (building only)           [creating thread]
//   Stereo() -> unique_ptr<Configuration>   "Stereo In" / "Stereo Out" [any; allocates]
//
// Inputs and outputs share one list per media type. The host's bus index is
// the position among buses of the same media type and direction, in list
// order. The lists are filled once while the processor builds its layout
// and never change afterwards (only the live flags do), so every query is
// lock-free and returned pointers stay valid as long as the configuration.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/bus/info.h"

namespace corvex::bus {

inline const Error ErrBusNotFound = Error::New("bus not found");

class Configuration {
 public:
  std::vector<Info> audioBuses;  // every Info has MediaType kAudio
  std::vector<Info> eventBuses;  // every Info has MediaType kEvent

  Configuration() = default;
  // Copies would share the live flags with the original; layouts are owned
  // by their processor and referred to, never copied.
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  // The audio list for kAudio, the event list for kEvent, an empty list for
  // any other value.
  const std::vector<Info>& busesFor(MediaType mediaType) const;

  // The index-th bus of that direction in busesFor(mediaType), or null
  // (negative index, or one past the end).
  const Info* findBus(MediaType mediaType, Direction direction, int32_t index) const;
  Info* findBus(MediaType mediaType, Direction direction, int32_t index);

  int32_t GetBusCount(MediaType mediaType, Direction direction) const;

  // A snapshot of the found bus (sharing its live flag), or nothing.
  std::optional<Info> GetBusInfo(MediaType mediaType, Direction direction, int32_t index) const;

  // Sets the found bus's live flag; without such a bus fails with
  // "bus not found: mediaType=%d, direction=%d, index=%d" (wraps ErrBusNotFound).
  Error SetBusActive(MediaType mediaType, Direction direction, int32_t index, bool state);

  // Sum of ChannelCount over the audio buses of that direction that are
  // Active() right now.
  int32_t GetActiveInputChannelCount() const;
  int32_t GetActiveOutputChannelCount() const;

  // True when an auxiliary audio input bus is declared (active or not):
  // the layout can take a sidechain, whether the host feeds it or not.
  bool HasSidechain() const;

  // Building helpers: append a bus made by newInfo and return *this, so a
  // layout reads as one chain. Only while the layout is being built.
  Configuration& AddAudioBus(Direction direction, int32_t channelCount, std::string name,
                             Type busType = Type::kMain, bool active = true);
  Configuration& AddEventBus(Direction direction, int32_t channelCount, std::string name,
                             Type busType = Type::kMain, bool active = true);

 private:
  int32_t activeChannelCount(Direction direction) const;
};

// The layout of the Coilwarm processor: one active stereo main input
// ("Stereo In") and output ("Stereo Out"), no event buses.
std::unique_ptr<Configuration> Stereo();

}  // namespace corvex::bus
