/*
 * Walks one component from creation to terminate and gathers its buses, latency, tail, parameters
 * and units into a report. InspectInstance drives the order; parameters come from the component
 * itself when it also answers IEditController, otherwise from a SeparateController opened beside
 * it. Both objects get the same host context, and the separate one is closed before the component
 * is terminated.
 */
#include "hostlib/instance.h"

#include "base/format.h"
#include "base/utf16.h"
#include "hostlib/factory.h"
#include "hostlib/host_context.h"
#include "hostlib/memory_stream.h"
#include "hostlib/ref.h"
#include "hostlib/result.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/connection_point.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/iids.h"

namespace corvex::hostlib {

// Whole masks are compared, not channel counts: 0x33 has four bits set, 0x37 adds bit 2 for five
// and 0x3F bit 3 for six, while another mask with four bits falls through to the hexadecimal
// default.
std::string SpeakerArrangementName(uint64_t arrangement) {
  switch (arrangement) {
    case 0: return "kEmpty";
    case 0x80000: return "kMono";
    case 0x3: return "kStereo";
    case 0x33: return "k40Music";
    case 0x37: return "k50";
    case 0x3F: return "k51";
    case 0x637: return "k70Music";
    case 0x63F: return "k71Music";
    default: return Sprintf("0x%X", arrangement);
  }
}

// Named bits come first, in table order, and leftovers follow: 0x41 gives "kCanAutomate" and then
// "0x00000040".
std::vector<std::string> ParameterFlagNames(int32_t flags) {
  static const struct {
    int32_t bit;
    const char* name;
  } names[] = {{::vst3::kCanAutomate, "kCanAutomate"}, {::vst3::kIsReadOnly, "kIsReadOnly"},
               {::vst3::kIsWrapAround, "kIsWrapAround"}, {::vst3::kIsList, "kIsList"},
               {::vst3::kIsHidden, "kIsHidden"}, {::vst3::kIsProgramChange, "kIsProgramChange"},
               {::vst3::kIsBypass, "kIsBypass"}};
  std::vector<std::string> out;
  int32_t known = 0;
  for (const auto& n : names) {
    known |= n.bit;
    if (flags & n.bit) out.emplace_back(n.name);
  }
  for (int bit = 0; bit < 32; ++bit) {
    // Shifted as unsigned because bit 31 does not fit a positive int32_t; the cast keeps the bit
    // pattern.
    const int32_t mask = static_cast<int32_t>(1u << bit);
    if ((flags & mask) && !(known & mask)) out.push_back(Sprintf("0x%08X", static_cast<uint32_t>(mask)));
  }
  return out;
}

std::vector<ParameterReport> ControllerParameters(::vst3::IEditController* c) {
  std::vector<ParameterReport> out;
  const int32_t count = c->vtbl->getParameterCount(c);
  for (int32_t i = 0; i < count; ++i) {
    ::vst3::ParameterInfo info{};
    // A refused index is skipped, so positions in the result can differ from controller indices;
    // refer to a parameter by its id.
    if (c->vtbl->getParameterInfo(c, i, &info) != ::vst3::kResultOk) continue;
    ParameterReport p;
    p.id = info.id;
    p.title = takeUTF16(info.title);
    p.shortTitle = takeUTF16(info.shortTitle);
    p.units = takeUTF16(info.units);
    p.stepCount = info.stepCount;
    p.defaultNormalized = info.defaultNormalizedValue;
    p.flags = info.flags;
    ::vst3::String128 text{};
    if (c->vtbl->getParamStringByValue(c, info.id, info.defaultNormalizedValue, text) == ::vst3::kResultOk) {
      p.defaultText = takeUTF16(text);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Needs a component that is already initialized, since its state is read here. Once the
// controller's initialize succeeds the answer is true, even if connecting or passing the state is
// refused.
bool SeparateController::Open(::vst3::IPluginFactory* factory, const Ref& component) {
  auto* c = component.as<::vst3::IComponent>();
  ::vst3::Uid cid{};
  if (c->vtbl->getControllerClassId(c, cid.bytes) != ::vst3::kResultOk) return false;
  void* obj = nullptr;
  if (CreateInstance(factory, cid, ::vst3::kIEditControllerIID, &obj)) return false;
  controller_ = Ref::Adopt(obj);
  auto* e = controller();
  // initialized_ is still false here, so a refusing controller is released and Close will not call
  // terminate on it.
  if (e->vtbl->initialize(e, HostContext()) != ::vst3::kResultOk) {
    controller_.reset();
    return false;
  }
  initialized_ = true;
  // Joined before the state, as hosts do: some controllers learn their
  // values only from the component's messages.
  a_ = component.Query(::vst3::kIConnectionPointIID);
  b_ = controller_.Query(::vst3::kIConnectionPointIID);
  if (a_ && b_) {
    auto* pa = a_.as<::vst3::IConnectionPoint>();
    auto* pb = b_.as<::vst3::IConnectionPoint>();
    // The second connect runs only if the first was accepted; connected_ records that both were.
    connected_ = pa->vtbl->connect(pa, pb) == ::vst3::kResultOk && pb->vtbl->connect(pb, pa) == ::vst3::kResultOk;
  }
  MemoryStream out;
  if (c->vtbl->getState(c, out.face()) == ::vst3::kResultOk && !out.bytes().empty()) {
    // A second stream over a copy of the bytes starts at position 0, whereas `out` stands where
    // getState left it.
    MemoryStream in(out.bytes());
    e->vtbl->setComponentState(e, in.face());  // kNotImplemented is common and harmless
  }
  return true;
}

// Undoes Open in reverse: the peers part while both still exist, then the connection references
// go, then terminate runs, then the controller reference goes. The cleared flags and empty Refs
// make a second call do nothing, so the destructor may follow an explicit Close.
void SeparateController::Close() {
  if (connected_) {
    auto* pa = a_.as<::vst3::IConnectionPoint>();
    auto* pb = b_.as<::vst3::IConnectionPoint>();
    pa->vtbl->disconnect(pa, pb);
    pb->vtbl->disconnect(pb, pa);
    connected_ = false;
  }
  a_.reset();
  b_.reset();
  if (initialized_) controller()->vtbl->terminate(controller());
  initialized_ = false;
  controller_.reset();
}

SeparateController::~SeparateController() { Close(); }

Error InspectInstance(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid, InstanceReport* out) {
  void* obj = nullptr;
  if (Error err = CreateInstance(factory, cid, ::vst3::kIComponentIID, &obj)) return err;
  Ref component = Ref::Adopt(obj);
  auto* c = component.as<::vst3::IComponent>();
  if (Error err = CheckResult("initialize", c->vtbl->initialize(c, HostContext()))) return err;
  Ref audio = component.Query(::vst3::kIAudioProcessorIID);

  InstanceReport report;
  // Kept rather than returned at once, so that a component past initialize still reaches terminate
  // below.
  Error failure;
  for (int32_t media : {::vst3::kAudio, ::vst3::kEvent}) {
    for (int32_t dir : {::vst3::kInput, ::vst3::kOutput}) {
      const int32_t count = c->vtbl->getBusCount(c, media, dir);
      for (int32_t i = 0; i < count && !failure; ++i) {
        ::vst3::BusInfo info{};
        failure = CheckResult(Sprintf("getBusInfo(%d, %d, %d)", media, dir, i),
                              c->vtbl->getBusInfo(c, media, dir, i, &info));
        if (failure) break;
        BusReport bus;
        bus.mediaType = media;
        bus.direction = dir;
        bus.index = i;
        bus.name = takeUTF16(info.name);
        bus.channelCount = info.channelCount;
        bus.busType = info.busType;
        bus.flags = info.flags;
        if (media == ::vst3::kAudio && audio) {
          auto* a = audio.as<::vst3::IAudioProcessor>();
          bus.hasArrangement = a->vtbl->getBusArrangement(a, dir, i, &bus.arrangement) == ::vst3::kResultOk;
        }
        report.buses.push_back(std::move(bus));
      }
    }
  }
  if (audio) {
    auto* a = audio.as<::vst3::IAudioProcessor>();
    report.latencySamples = a->vtbl->getLatencySamples(a);
    report.tailSamples = a->vtbl->getTailSamples(a);
  } else if (!failure) {
    // Reached only without a bus error, so the first failure is the one reported.
    failure = Error::New("no IAudioProcessor");
  }
  int32_t eventInputs = 0;
  for (const BusReport& b : report.buses) eventInputs += b.mediaType == ::vst3::kEvent && b.direction == ::vst3::kInput;
  if (Ref controller = component.Query(::vst3::kIEditControllerIID)) {
    report.parameters = ControllerParameters(controller.as<::vst3::IEditController>());
    report.units = InspectUnits(component.get(), eventInputs);
  } else if (SeparateController separate; separate.Open(factory, component)) {
    // Parameters, units and program lists live on the controller class.
    report.parameters = ControllerParameters(separate.controller());
    report.units = InspectUnits(separate.object(), eventInputs);
    // Closed while the component is still initialized, because disconnect calls into it.
    separate.Close();
  } else {
    report.units = InspectUnits(component.get(), eventInputs);
  }
  c->vtbl->terminate(c);
  // `out` is written only on success; a failed inspection leaves the caller's report as it was.
  if (failure) return failure;
  *out = std::move(report);
  return Error();
}

}  // namespace corvex::hostlib
