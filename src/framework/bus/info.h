// One bus of a processor's layout and its live activation flag.
//
// API (thread / state):
//   enum class MediaType, Direction, Type   int32 values of the VST 3 API
//   newInfo(media, dir, channels, name, type, active) -> Info   [any; allocates]
//   Info::Active()         live flag, or IsActive without one    [any thread]
//   Info::DefaultActive()  default state reported to the host    [any thread]
//   Info::setActive(bool)  stores into the live flag (atomic); into IsActive
//                          only for a bus without a flag          [control thread]
//   Info::snapshot()       copy sharing the flag, IsActive = Active() now
//                                                                 [any; allocates]
//
// The live flag is allocated once and shared by the configuration entry and
// every snapshot taken of it, so a snapshot kept by the process context sees
// later activations. The flag is the only thing that changes after a bus is
// built; it is read and written with sequentially consistent atomics, so no
// lock is needed anywhere in the model.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace corvex::bus {

// Host values arrive as raw int32; any value converts (unknown ones simply
// match no bus).
enum class MediaType : int32_t { kAudio = 0, kEvent = 1 };
enum class Direction : int32_t { kInput = 0, kOutput = 1 };
enum class Type : int32_t { kMain = 0, kAux = 1 };

struct Info {
  bus::MediaType MediaType = bus::MediaType::kAudio;
  bus::Direction Direction = bus::Direction::kInput;
  int32_t ChannelCount = 0;  // 0 or more; a negative count is not allowed
  std::string Name;          // UTF-8
  Type BusType = Type::kMain;
  // Authoritative only for a bus without a live flag; every snapshot
  // refreshes it from the flag.
  bool IsActive = false;
  // Reported to the host as kDefaultActive.
  bool defaultActive = false;
  // Shared live flag; null for a bus built by hand without one.
  std::shared_ptr<std::atomic<bool>> active;

  bool Active() const;
  bool DefaultActive() const;
  void setActive(bool state);
  Info snapshot() const;
};

// A bus whose IsActive, defaultActive and new live flag all hold `active`.
Info newInfo(bus::MediaType mediaType, bus::Direction direction, int32_t channelCount,
             std::string name, Type busType, bool active);

}  // namespace corvex::bus
