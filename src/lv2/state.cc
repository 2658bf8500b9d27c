// Instance: the state extension. The blob is the VST 3 face's, made and read
// by the same state manager, in one atom:Chunk property under the plug-in's
// URI. save [any thread but instantiation; may overlap run]; restore
// [instantiation class; beside run each value still changes atomically, as
// with a VST 3 setState during processing]
#include <cstdio>
#include <cstring>
#include <span>

#include <lv2/atom/atom.h>

#include "framework/state/buffer.h"
#include "lv2/instance.h"

namespace corvex::lv2 {

state::Manager stateManagerOf(plugin::Processor& processor) {
  state::Manager manager = state::NewManager(processor.GetParameters());
  if (auto* stateful = plugin::capability<plugin::StatefulProcessor>(&processor)) {
    manager.SetCustomLoadFunc([stateful](plugin::ByteReader& r) { return stateful->LoadCustomState(r); });
    manager.SetCustomSaveFunc([stateful](plugin::ByteWriter& w) { return stateful->SaveCustomState(w); });
  }
  return manager;
}

// From the map given at instantiation, else one passed with this call.
LV2_URID Instance::mapURI(const LV2_Feature* const* features, const char* uri) const {
  LV2_URID_Map* map = map_;
  for (const LV2_Feature* const* f = features; map == nullptr && f != nullptr && *f != nullptr; ++f) {
    if (std::strcmp((*f)->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>((*f)->data);
  }
  return map == nullptr ? 0 : map->map(map->handle, uri);
}

LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                const LV2_Feature* const* features) {
  const LV2_URID key = mapURI(features, (uri_ + kStateKeySuffix).c_str());
  const LV2_URID chunk = mapURI(features, LV2_ATOM__Chunk);
  if (key == 0 || chunk == 0 || store == nullptr) return LV2_STATE_ERR_NO_FEATURE;
  state::BufferWriter writer;
  if (Error err = stateManagerOf(*processor_).Save(writer)) {
    std::fprintf(stderr, "corvex: %s: save state: %s\n", uri_.c_str(), err.Message().c_str());
    return LV2_STATE_ERR_UNKNOWN;
  }
  const std::vector<uint8_t>& bytes = writer.bytes();
  return store(handle, key, bytes.data(), bytes.size(), chunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// No blob is the state extension's "no value for the key": the defaults,
// as a fresh instance has them. A refused blob changes nothing.
LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                   const LV2_Feature* const* features) {
  const LV2_URID key = mapURI(features, (uri_ + kStateKeySuffix).c_str());
  const LV2_URID chunk = mapURI(features, LV2_ATOM__Chunk);
  if (key == 0 || chunk == 0 || retrieve == nullptr) return LV2_STATE_ERR_NO_FEATURE;
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* value = retrieve(handle, key, &size, &type, &flags);
  if (value != nullptr && type != chunk) return LV2_STATE_ERR_BAD_TYPE;
  std::span<const uint8_t> blob(defaultState_);
  if (value != nullptr) blob = std::span<const uint8_t>(static_cast<const uint8_t*>(value), size);
  state::BufferReader reader(blob);
  const Error err = stateManagerOf(*processor_).Load(reader);
  // ErrNoCustomLoader: the values were applied, only the custom section was not.
  if (!err || Is(err, state::ErrNoCustomLoader)) resync_.store(true);
  latency_.store(processor_->GetLatencySamples());
  if (err) {
    std::fprintf(stderr, "corvex: %s: restore state: %s\n", uri_.c_str(), err.Message().c_str());
    return LV2_STATE_ERR_UNKNOWN;
  }
  restoreProgram(retrieve, handle, features);
  return LV2_STATE_SUCCESS;
}

// A factory preset's program: applied by the next run, before its audio.
void Instance::restoreProgram(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              const LV2_Feature* const* features) {
  if (!programs_) return;
  const LV2_URID key = mapURI(features, (uri_ + kProgramKeySuffix).c_str());
  const LV2_URID atomInt = mapURI(features, LV2_ATOM__Int);
  size_t size = 0;
  uint32_t type = 0, flags = 0;
  const void* value = key == 0 ? nullptr : retrieve(handle, key, &size, &type, &flags);
  if (value == nullptr || type != atomInt || size != sizeof(int32_t)) return;
  int32_t program = 0;
  std::memcpy(&program, value, sizeof program);
  if (program >= 0 && static_cast<size_t>(program) < programs_->list.Names.size()) pendingProgram_.store(program);
}

}  // namespace corvex::lv2
