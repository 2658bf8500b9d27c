// componentImpl: bus counts, bus information, activation and arrangements.
#include "base/format.h"
#include "framework/bus/arrangement.h"
#include "vst3/component/component_impl.h"
#include "vst3/errors.h"

namespace corvex::bridge {

namespace {
// The host's integers are taken to use the enum's own numbering. GetBusInfo casts back the same
// way, so both directions must agree.
bus::MediaType mediaOf(int32_t v) { return static_cast<bus::MediaType>(v); }
bus::Direction directionOf(int32_t v) { return static_cast<bus::Direction>(v); }
}  // namespace

// busConfig when set, otherwise the processor's current answer.
const bus::Configuration* componentImpl::buses() const {
  // Loaded once, so the pointer tested is the pointer returned even if busConfig_ is set in
  // between.
  if (bus::Configuration* config = busConfig_.load()) return config;
  // May be null as well, so each caller checks the result before using it.
  return processor_->GetBuses();
}

int32_t componentImpl::GetBusCount(int32_t mediaType, int32_t direction) {
  TraceHostCall("IComponent.getBusCount", mediaType, direction, 0, 0);
  const bus::Configuration* config = buses();
  // With no configuration the answer is 0 buses, as this call has no way to report an error.
  return config ? config->GetBusCount(mediaOf(mediaType), directionOf(direction)) : 0;
}

Result<BusInfoRecord> componentImpl::GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) {
  TraceHostCall("IComponent.getBusInfo", mediaType, direction, index, 0);
  const bus::Configuration* config = buses();
  if (config == nullptr) return {{}, vst3::MakeError(vst3::ErrNotImplemented)};
  std::optional<bus::Info> info = config->GetBusInfo(mediaOf(mediaType), directionOf(direction), index);
  // A bus that does not exist gives the same error as a missing configuration, so the caller
  // cannot tell the two apart.
  if (!info) return {{}, vst3::MakeError(vst3::ErrNotImplemented)};
  BusInfoRecord record;
  record.mediaType = static_cast<int32_t>(info->MediaType);
  record.direction = static_cast<int32_t>(info->Direction);
  record.channelCount = info->ChannelCount;
  record.name = info->Name;
  record.busType = static_cast<int32_t>(info->BusType);
  record.flags = info->DefaultActive() ? 1u : 0u;  // the default state, not the current one
  return {record, Error()};
}

Error componentImpl::ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) {
  // The three integer slots are taken by media type, direction and index, so the on/off state goes
  // into the floating-point slot.
  TraceHostCall("IComponent.activateBus", mediaType, direction, index, state ? 1.0 : 0.0);
  // No fall-back to GetBuses(): before the first initialize or setup there
  // is nothing to switch.
  bus::Configuration* config = busConfig_.load();
  if (config == nullptr) return bus::ErrBusNotFound;
  return config->SetBusActive(mediaOf(mediaType), directionOf(direction), index, state);
}

// Leaves no trace record, and neither does busArrangement: SetBusArrangements calls both in loops,
// and one host call should show up as one record.
int32_t componentImpl::audioBusCount(bus::Direction direction) const {
  const bus::Configuration* config = buses();
  return config ? config->GetBusCount(bus::MediaType::kAudio, direction) : 0;
}

Result<uint64_t> componentImpl::busArrangement(bus::Direction direction, int32_t index) const {
  const bus::Configuration* config = buses();
  if (config == nullptr) return {0, bus::ErrBusNotFound};
  const bus::Info* info = config->findBus(bus::MediaType::kAudio, direction, index);
  if (info == nullptr) return {0, bus::ErrBusNotFound};
  // The mask is derived from the channel count alone, so two buses with equal counts report the
  // same arrangement.
  return {bus::speakerArrangement(info->ChannelCount), Error()};
}

// Accepts only the layout that exists; anything else is refused and nothing
// changes.
Error componentImpl::SetBusArrangements(const std::vector<uint64_t>& inputs, const std::vector<uint64_t>& outputs) {
  TraceHostCall("IAudioProcessor.setBusArrangements", static_cast<int64_t>(inputs.size()),
                static_cast<int64_t>(outputs.size()), 0, 0);
  const struct {
    bus::Direction direction;
    // A reference, so the host's masks are not copied; the array lives no longer than this call.
    const std::vector<uint64_t>& masks;
  } sides[] = {{bus::Direction::kInput, inputs}, {bus::Direction::kOutput, outputs}};
  for (const auto& side : sides) {
    // The count is checked before any mask. A side without buses matches only an empty list, and
    // the inner loop then has nothing to compare.
    if (static_cast<int64_t>(side.masks.size()) != audioBusCount(side.direction)) {
      return vst3::MakeError(vst3::ErrInvalidArgument);
    }
    for (size_t j = 0; j < side.masks.size(); ++j) {
      // The cast cannot overflow, because the size has just been found equal to an int32_t count.
      // With one 2-channel input, for example, inputs must hold exactly one mask, equal to
      // speakerArrangement(2).
      Result<uint64_t> r = busArrangement(side.direction, static_cast<int32_t>(j));
      if (r.err || r.value != side.masks[j]) return vst3::MakeError(vst3::ErrInvalidArgument);
    }
  }
  // Reached when both sides match in full; nothing is stored, since the requested layout is
  // already the current one.
  return Error();
}

Result<uint64_t> componentImpl::GetBusArrangement(int32_t direction, int32_t index) {
  TraceHostCall("IAudioProcessor.getBusArrangement", direction, index, 0, 0);
  // Shares the lookup with SetBusArrangements, so a mask reported here is one that call accepts
  // for the same bus while the configuration stays the same.
  return busArrangement(directionOf(direction), index);
}

}  // namespace corvex::bridge
