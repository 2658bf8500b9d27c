/*
 * Computes a plug-in's ports from a processor's buses, parameters and latency. portLayout appends
 * them group by group, and a port's position in the list is its LV2 index, so the order of the
 * steps is part of the result. One set of taken symbols passes through the steps: audio and fixed
 * names enter it first, and parameter symbols are then made to differ from them.
 */
#include "lv2/ports.h"

#include <set>

#include "base/format.h"
#include "framework/bus/configuration.h"
#include "framework/param/registry.h"
#include "framework/param/symbol.h"
#include "framework/plugin/capabilities.h"

namespace corvex::lv2 {

namespace {

// Tries the ID first, then underscores: with gain taken, ID 7 gives gain_7, and if that is taken
// too, gain_7_. The result is recorded so that the next parameter cannot get it.
std::string unique(std::set<std::string>& taken, std::string symbol, uint32_t id) {
  if (taken.count(symbol)) symbol += Sprintf("_%d", static_cast<int64_t>(id));
  while (taken.count(symbol)) symbol += "_";
  taken.insert(symbol);
  return symbol;
}

// The first main audio bus of a direction, by its index among that
// direction's audio buses.
int32_t mainBus(const bus::Configuration& config, bus::Direction direction) {
  const int32_t n = config.GetBusCount(bus::MediaType::kAudio, direction);
  for (int32_t i = 0; i < n; ++i) {
    const bus::Info* b = config.findBus(bus::MediaType::kAudio, direction, i);
    // The index counts every audio bus of the direction, so with an auxiliary bus first and the
    // main one second it is 1.
    if (b != nullptr && b->BusType == bus::Type::kMain && b->ChannelCount > 0) return i;
  }
  return -1;
}

void addAudio(PortLayout& layout, std::set<std::string>& taken, const bus::Configuration& config,
              bus::Direction direction) {
  const bool input = direction == bus::Direction::kInput;
  const int32_t index = mainBus(config, direction);
  (input ? layout.mainInputBus : layout.mainOutputBus) = index;
  // The -1 stays in the layout and no ports are made, so the channel count keeps its 0.
  if (index < 0) return;
  const bus::Info* b = config.findBus(bus::MediaType::kAudio, direction, index);
  const char* stem = input ? "in" : "out";
  for (int32_t ch = 0; ch < b->ChannelCount; ++ch) {
    Port p;
    p.kind = input ? PortKind::kAudioIn : PortKind::kAudioOut;
    p.busIndex = index;
    p.channel = ch;
    // For inputs, one channel is in, two are in_l and in_r, six are in_1 to in_6; outputs use out.
    if (b->ChannelCount == 1) {
      p.symbol = stem;
      p.name = b->Name;
    } else if (b->ChannelCount == 2) {
      p.symbol = std::string(stem) + (ch == 0 ? "_l" : "_r");
      p.name = b->Name + (ch == 0 ? " L" : " R");
    } else {
      p.symbol = Sprintf("%s_%d", stem, static_cast<int64_t>(ch + 1));
      p.name = Sprintf("%s %d", b->Name, static_cast<int64_t>(ch + 1));
    }
    taken.insert(p.symbol);
    layout.ports.push_back(std::move(p));
  }
  (input ? layout.audioIn : layout.audioOut) = b->ChannelCount;
}

}  // namespace

PortLayout portLayout(plugin::Processor& processor, const param::Parameter* programParameter) {
  PortLayout layout;
  std::set<std::string> taken;
  const bus::Configuration* config = processor.GetBuses();
  if (config != nullptr) {
    addAudio(layout, taken, *config, bus::Direction::kInput);
    addAudio(layout, taken, *config, bus::Direction::kOutput);
  }
  // Reserved even when the plug-in has no such port: a parameter with the symbol latency and ID 3
  // becomes latency_3 either way.
  taken.insert({"latency", "events_in", "events_out"});
  if (param::Registry* registry = processor.GetParameters()) {
    for (param::Parameter* p : registry->All()) {
      if (p == programParameter || (p->Flags & param::kIsProgramChange) != 0) continue;
      if ((p->Flags & param::kCanAutomate) == 0 || (p->Flags & param::kIsReadOnly) != 0) continue;
      Port port;
      port.kind = PortKind::kControlIn;
      port.symbol = unique(taken, p->Symbol.empty() ? param::SymbolFromName(p->Name) : p->Symbol, p->ID);
      port.name = p->Name;
      port.parameter = p;
      layout.ports.push_back(std::move(port));
    }
  }
  // A processor that reports 0 now but can announce changes still gets the port, since the ports
  // are fixed from here on.
  layout.latency = processor.GetLatencySamples() != 0 ||
                   plugin::capability<plugin::LatencyChangeProcessor>(&processor) != nullptr;
  if (layout.latency) layout.ports.push_back(Port{PortKind::kLatencyOut, "latency", "Latency", 0, 0, nullptr});
  if (config != nullptr) {
    layout.eventsIn = config->GetBusCount(bus::MediaType::kEvent, bus::Direction::kInput) > 0;
    layout.eventsOut = config->GetBusCount(bus::MediaType::kEvent, bus::Direction::kOutput) > 0;
  }
  if (layout.eventsIn) layout.ports.push_back(Port{PortKind::kEventsIn, "events_in", "Events In", 0, 0, nullptr});
  if (layout.eventsOut) layout.ports.push_back(Port{PortKind::kEventsOut, "events_out", "Events Out", 0, 0, nullptr});
  return layout;
}

}  // namespace corvex::lv2
