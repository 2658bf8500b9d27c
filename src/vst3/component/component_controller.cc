// componentImpl: the parameter half of the edit controller, state, MIDI
// mapping and factory programs.
#include <cmath>

#include "base/format.h"
#include "framework/param/registry.h"
#include "framework/state/buffer.h"
#include "vst3/component/component_handler.h"
#include "vst3/component/component_impl.h"
#include "vst3/errors.h"

namespace corvex::bridge {

namespace {
Error invalidArgument() { return vst3::MakeError(vst3::ErrInvalidArgument); }
}  // namespace

// Without a registry a processor has no parameters: every lookup misses.

int32_t componentImpl::GetParameterCount() {
  TraceHostCall("IEditController.getParameterCount", 0, 0, 0, 0);
  return registry_ ? registry_->Count() : 0;
}

Result<ParameterInfoRecord> componentImpl::GetParameterInfo(int32_t index) {
  TraceHostCall("IEditController.getParameterInfo", index, 0, 0, 0);
  param::Parameter* p = registry_ ? registry_->GetByIndex(index) : nullptr;
  if (p == nullptr) return {{}, invalidArgument()};
  ParameterInfoRecord info;
  info.id = p->ID;
  info.title = p->Name;
  info.shortTitle = p->ShortName;
  info.units = p->Unit;
  info.stepCount = p->StepCount;
  info.defaultNormalizedValue = p->DefaultValue;
  info.unitId = p->UnitID;
  info.flags = static_cast<int32_t>(p->Flags);
  return {info, Error()};
}

Result<std::string> componentImpl::GetParamStringByValue(uint32_t id, double normalized) {
  TraceHostCall("IEditController.getParamStringByValue", id, 0, 0, normalized);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return {{}, invalidArgument()};
  return {p->FormatValue(normalized), Error()};
}

Result<double> componentImpl::GetParamValueByString(uint32_t id, const std::string& text) {
  TraceHostCall("IEditController.getParamValueByString", id, 0, 0, 0);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return {0, invalidArgument()};
  auto [value, err] = p->ParseValue(text);
  if (err) return {0, err};
  return {value, Error()};
}

double componentImpl::NormalizedParamToPlain(uint32_t id, double value) {
  TraceHostCall("IEditController.normalizedParamToPlain", id, 0, 0, value);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->Denormalize(value) : value;
}

double componentImpl::PlainParamToNormalized(uint32_t id, double value) {
  TraceHostCall("IEditController.plainParamToNormalized", id, 0, 0, value);
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  return p ? p->Normalize(value) : value;
}

double componentImpl::GetParamNormalized(uint32_t id) {
  double value = registry_ ? registry_->GetNormalized(id).first : 0.0;
  TraceHostCall("IEditController.getParamNormalized", id, 0, 0, value);
  return value;
}

Error componentImpl::SetParamNormalized(uint32_t id, double value) {
  TraceHostCall("IEditController.setParamNormalized", id, 0, 0, value);
  if (!isProgramParameter(id) && !std::isfinite(value)) {
    // Ignored, though an unregistered ID stays an error.
    return registry_ && registry_->Get(id) ? Error() : invalidArgument();
  }
  return storeControllerValue(id, value).err;
}

// Editors: the value is stored and the processor hears of it before the
// host is told; an error from the host leaves the value stored.
Error componentImpl::SetParamNormalizedWithNotification(uint32_t id, double value) {
  if (!std::isfinite(value)) return invalidArgument();
  Result<double> stored = storeControllerValue(id, value);
  if (stored.err) return stored.err;
  if (wrapper_ == nullptr) return vst3::MakeError(vst3::ErrNotImplemented);
  return notifyParamPerformEdit(*wrapper_, id, stored.value);
}

bool componentImpl::isProgramParameter(uint32_t id) const {
  return programs_ && id == programs_->list().ParameterID;
}

Result<double> componentImpl::storeControllerValue(uint32_t id, double value) {
  // The program-change parameter selects a program; the processor's
  // controller hook does not hear of it.
  if (isProgramParameter(id)) return {value, programs_->selectFromController(value)};
  param::Parameter* p = registry_ ? registry_->Get(id) : nullptr;
  if (p == nullptr) return {0, invalidArgument()};
  double limited = value < 0 ? 0 : (value > 1 ? 1 : value);
  p->SetNormalized(limited);
  if (auto* hook = plugin::capability<plugin::ControllerParameterProcessor>(processor_.get())) {
    hook->ControllerParameterChanged(id, limited);
  }
  return {limited, Error()};
}

namespace {
// What a processor without parameters saves against: a blob that lists no
// parameter (and carries its custom section, if it has one).
param::Registry* noParameters() {
  static param::Registry empty;
  return &empty;
}
}  // namespace

// State: one fresh manager per call over the processor's own registry (asked
// anew, not the one cached at creation).
Result<state::Manager> componentImpl::stateManager() const {
  if (!processor_) return {state::Manager(), Error::New("component has no processor")};
  param::Registry* registry = processor_->GetParameters();
  if (registry == nullptr) registry = noParameters();
  state::Manager manager = state::NewManager(registry);
  if (auto* stateful = plugin::capability<plugin::StatefulProcessor>(processor_.get())) {
    manager.SetCustomLoadFunc([stateful](plugin::ByteReader& r) { return stateful->LoadCustomState(r); });
    manager.SetCustomSaveFunc([stateful](plugin::ByteWriter& w) { return stateful->SaveCustomState(w); });
  }
  return {std::move(manager), Error()};
}

Error componentImpl::SetState(const std::vector<uint8_t>& bytes) {
  TraceHostCall("IComponent.setState", static_cast<int64_t>(bytes.size()), 0, 0, 0);
  Result<state::Manager> manager = stateManager();
  if (manager.err) return Errorf("set component state: %w", manager.err);
  state::BufferReader reader(bytes);
  if (Error err = manager.value.Load(reader)) return Errorf("set component state: %w", err);
  // The loaded state replaces any program choice still waiting for the audio thread.
  if (programs_) programs_->dropPending();
  return Error();
}

Result<std::vector<uint8_t>> componentImpl::GetState() {
  TraceHostCall("IComponent.getState", 0, 0, 0, 0);
  Result<state::Manager> manager = stateManager();
  if (manager.err) return {{}, Errorf("get component state: %w", manager.err)};
  state::BufferWriter writer;
  if (Error err = manager.value.Save(writer)) return {{}, Errorf("get component state: %w", err)};
  return {writer.take(), Error()};
}

bool componentImpl::HasMIDIControllerMapping() {
  return plugin::capability<plugin::MIDIControllerMapper>(processor_.get()) != nullptr;
}

// Every answer is checked against the processor's own buses and registry,
// so the host never hears of a bus or parameter that does not exist. The
// processor is asked only for a bus, channel and controller that can be.
Result<uint32_t> componentImpl::GetMIDIControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller) {
  auto* mapper = plugin::capability<plugin::MIDIControllerMapper>(processor_.get());
  if (mapper == nullptr) return {0, vst3::MakeError(vst3::ErrNotImplemented)};
  const bus::Configuration* config = processor_->GetBuses();
  if (config == nullptr || busIndex < 0) return {0, invalidArgument()};
  // Controllers 0-127 plus the two VST 3 numbers for aftertouch (128) and
  // pitch bend (129).
  constexpr int16_t kLastController = 129;
  if (busIndex >= config->GetBusCount(bus::MediaType::kEvent, bus::Direction::kInput) || channel < 0 ||
      channel > 15 || controller < 0 || controller > kLastController) {
    return {0, invalidArgument()};
  }
  const plugin::MIDIAssignment a = mapper->MIDIControllerAssignment(busIndex, channel, controller);
  const param::Registry* registry = processor_->GetParameters();
  constexpr uint32_t kNoParamId = 0xFFFFFFFFu;
  if (!a.found || registry == nullptr || a.id == kNoParamId || !registry->Has(a.id)) return {0, invalidArgument()};
  return {a.id, Error()};
}

// Factory programs: one list or none, fixed at instance creation.
int32_t componentImpl::FactoryProgramListCount() { return programs_ ? 1 : 0; }

Result<ProgramListRecord> componentImpl::FactoryProgramListInfo() {
  if (!programs_) return {{}, invalidArgument()};
  const plugin::FactoryProgramList& list = programs_->list();
  return {{list.ID, list.Name, programs_->programCount()}, Error()};
}

Result<std::string> componentImpl::FactoryProgramName(int32_t listId, int32_t index) {
  if (!programs_) return {{}, invalidArgument()};
  const plugin::FactoryProgramList& list = programs_->list();
  if (listId != list.ID || index < 0 || index >= programs_->programCount()) return {{}, invalidArgument()};
  return {list.Names[static_cast<size_t>(index)], Error()};
}

}  // namespace corvex::bridge
