/*
 * Creates a bus description and routes reads and writes of its activation state through the shared
 * flag, falling back to the plain IsActive field for a bus that has none.
 */
#include "framework/bus/info.h"

#include <utility>

namespace corvex::bus {

Info newInfo(bus::MediaType mediaType, bus::Direction direction, int32_t channelCount,
             std::string name, Type busType, bool active) {
  Info info;
  info.MediaType = mediaType;
  info.Direction = direction;
  info.ChannelCount = channelCount;
  info.Name = std::move(name);
  info.BusType = busType;
  info.IsActive = active;
  info.defaultActive = active;
  info.active = std::make_shared<std::atomic<bool>>(active);
  return info;
}

bool Info::Active() const {
  return active ? active->load(std::memory_order_seq_cst) : IsActive;
}

bool Info::DefaultActive() const { return active ? defaultActive : IsActive; }

void Info::setActive(bool state) {
  if (active) {
    // IsActive keeps its old value here, so code must ask Active() or take a snapshot.
    active->store(state, std::memory_order_seq_cst);
  } else {
    IsActive = state;
  }
}

Info Info::snapshot() const {
  Info copy = *this;
  copy.IsActive = Active();
  return copy;
}

}  // namespace corvex::bus
