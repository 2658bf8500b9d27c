// Instance: instantiation, activation and clean-up.
#include "lv2/instance.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "base/format.h"
#include "framework/param/registry.h"
#include "framework/state/buffer.h"

namespace corvex::lv2 {

namespace {

// Features come as an array of pointers ended by a null one; a null result means absent, or
// present without data.
const void* feature(const LV2_Feature* const* features, const char* uri) {
  if (features == nullptr) return nullptr;
  for (const LV2_Feature* const* f = features; *f != nullptr; ++f) {
    if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  }
  return nullptr;
}

// The host's block length: its maximum, else its nominal length, else 0.
int32_t optionsBlockLength(const LV2_Options_Option* options, LV2_URID_Map* map) {
  if (options == nullptr || map == nullptr) return 0;
  const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  const LV2_URID nominalKey = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
  const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
  int32_t max = 0, nominal = 0;
  // The list ends at an option with both key 0 and a null value; one of the two alone does not
  // stop the scan.
  for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
    if (o->type != intType || o->size != sizeof(int32_t) || o->value == nullptr) continue;
    const int32_t v = *static_cast<const int32_t*>(o->value);
    if (o->key == maxKey) max = v;
    if (o->key == nominalKey) nominal = v;
  }
  // A maximum of 1024 wins over a nominal 512; without a maximum, 512 is returned; a negative
  // nominal alone gives 0, which leaves create's default in place.
  return max > 0 ? max : std::max(nominal, 0);
}

}  // namespace

// Builds the instance in a fixed order: parameters registered and sealed, ports decided at the
// layout's rate, then the processor set up at the host's rate and its default state saved, then
// the run's buffers sized. A failure on the way returns null, and the partly built instance is
// destroyed with self.
std::unique_ptr<Instance> Instance::create(plugin::Plugin& plugin, std::string uri, double sampleRate,
                                           const LV2_Feature* const* features, Error* err) {
  std::unique_ptr<Instance> self(new Instance());
  self->uri_ = std::move(uri);
  self->sampleRate_ = sampleRate;
  self->processor_ = plugin.CreateProcessor();
  if (!self->processor_) {
    *err = Error::New("the plug-in made no processor");
    return nullptr;
  }
  plugin::Processor& p = *self->processor_;
  // Comes before the seal, since it adds the program parameter to the registry.
  auto [programs, programErr] = registerFactoryPrograms(p);
  if (programErr) {
    *err = programErr;
    return nullptr;
  }
  self->programs_ = std::move(programs);
  self->registry_ = p.GetParameters();
  // Every parameter is in: lookups from here on take no lock.
  if (self->registry_ != nullptr) self->registry_->Seal();
  self->automation_ = plugin::capability<plugin::AutomationParameterProcessor>(&p);
  self->assignable_ = plugin::capability<plugin::AssignableParameterProcessor>(&p);

  self->map_ = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
  if (self->map_ != nullptr) {
    LV2_URID_Map* m = self->map_;
    self->urids_.midiEvent = m->map(m->handle, LV2_MIDI__MidiEvent);
    self->urids_.sequence = m->map(m->handle, LV2_ATOM__Sequence);
    self->urids_.chunk = m->map(m->handle, LV2_ATOM__Chunk);
    self->urids_.stateKey = m->map(m->handle, (self->uri_ + kStateKeySuffix).c_str());
  }
  const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
  if (const int32_t n = optionsBlockLength(options, self->map_); n > 0) self->blockLength_ = n;

  // The ports as the Turtle has them: decided at the layout's rate.
  if (Error e = p.Initialize(kLayoutSampleRate, self->blockLength_)) {
    *err = Errorf("initialize: %w", e);
    return nullptr;
  }
  // Must follow the first Initialize: the latency reported there helps decide whether there is a
  // latency port, and with it the indices of the event ports after it.
  self->layout_ = portLayout(p, self->programs_ ? self->programs_->parameter.get() : nullptr);
  // Without a map the URIDs stay 0 and run could not tell MIDI events from others; an instance
  // without event ports can still run.
  if (self->map_ == nullptr && (self->layout_.eventsIn || self->layout_.eventsOut)) {
    *err = Error::New("the host offers no " LV2_URID__map);
    return nullptr;
  }
  if (Error e = p.Initialize(sampleRate, self->blockLength_)) {
    *err = Errorf("initialize: %w", e);
    return nullptr;
  }
  // A restore without a blob returns the instance to this.
  state::BufferWriter fresh;
  if (Error e = stateManagerOf(p).Save(fresh)) {
    *err = Errorf("save the default state: %w", e);
    return nullptr;
  }
  self->defaultState_ = fresh.bytes();
  // Every buffer the run needs, sized once.
  self->ctx_ = process::NewContext(self->blockLength_, self->registry_);
  const size_t portCount = self->layout_.ports.size();
  self->portData_.assign(portCount, nullptr);
  // Sorts port indices by use, so run need not look at kinds. With stereo in, stereo out and one
  // parameter, audioIn_ is {0, 1}, audioOut_ is {2, 3} and the control is port 4.
  for (uint32_t i = 0; i < portCount; ++i) {
    const Port& port = self->layout_.ports[i];
    switch (port.kind) {
      case PortKind::kAudioIn: self->audioIn_.push_back(i); break;
      case PortKind::kAudioOut: self->audioOut_.push_back(i); break;
      case PortKind::kControlIn: {
        control c{i, port.parameter, 0.0f};
        c.unassignable = self->assignable_ != nullptr && self->assignable_->HasUnassignedState(port.parameter->ID);
        // Starting from the parameter's value means that a port which agrees with it makes no
        // change in the first run. portValue reads unassignable, so that is set first.
        c.last = self->portValue(c);
        self->controls_.push_back(c);
        break;
      }
      case PortKind::kLatencyOut: self->latencyPort_ = i; break;
      case PortKind::kEventsIn: self->eventsInPort_ = i; break;
      case PortKind::kEventsOut: self->eventsOutPort_ = i; break;
    }
  }
  if (const bus::Configuration* config = p.GetBuses()) {
    process::MultiBusContext* multi = process::NewMultiBusContext(*self->ctx_, config);
    process::BusBufferViews in = process::busBufferViews(*config, bus::Direction::kInput);
    process::BusBufferViews out = process::busBufferViews(*config, bus::Direction::kOutput);
    multi->InputBuses = std::move(in.buses);
    multi->OutputBuses = std::move(out.buses);
    // mapAudio appends channel views here during run, where growth would allocate.
    self->ctx_->Input.reserve(static_cast<size_t>(in.channelCount));
    self->ctx_->Output.reserve(static_cast<size_t>(out.channelCount));
    self->noteOutputBus_ = config->GetBusInfo(bus::MediaType::kEvent, bus::Direction::kOutput, 0);
    int64_t capacity = 128;
    if (auto* provider = plugin::capability<plugin::OutputEventCapacityProvider>(&p)) {
      // At least 128 notes: a provider asking for 40 gets 128, one asking for 500 gets 500.
      capacity = std::max<int64_t>(128, provider->OutputEventCapacity(self->blockLength_));
      self->ctx_->ReserveOutputEvents(static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX)));
    }
    self->outputEvents_.reserve(static_cast<size_t>(capacity));
  }
  if (auto* latency = plugin::capability<plugin::LatencyChangeProcessor>(&p)) {
    Instance* raw = self.get();
    // The instance is neither copied nor moved, so the captured pointer keeps pointing at it; the
    // atomic store lets run read the value from another thread.
    latency->SetLatencyChangeNotifier([raw] { raw->latency_.store(raw->processor_->GetLatencySamples()); });
  }
  self->latency_.store(p.GetLatencySamples());
  return self;
}

Instance::~Instance() {
  // Runs before the members are destroyed, so the processor is still alive.
  if (auto* terminating = plugin::capability<plugin::TerminatingProcessor>(processor_.get())) {
    (void)terminating->Terminate();  // cleanup has no way to report it
  }
}

void Instance::connect(uint32_t port, void* data) {
  // Only stores the address; run reads and writes through it. An index past the last port is
  // ignored.
  if (port < portData_.size()) portData_[port] = data;
}

// LV2 activation resets everything that depends on the instance's history:
// the processor is set up afresh, as a VST 3 host's setupProcessing does.
void Instance::activate() {
  // activate returns nothing to the host, so an error is only logged and the steps below still
  // run.
  if (Error err = processor_->Initialize(sampleRate_, blockLength_)) {
    std::fprintf(stderr, "corvex: %s: activate: %s\n", uri_.c_str(), err.Message().c_str());
  }
  ctx_->ResetParameterChanges();
  ctx_->ClearAllEvents();
  (void)processor_->SetActive(true);
  if (auto* p = plugin::capability<plugin::ProcessingStateProcessor>(processor_.get())) (void)p->SetProcessing(true);
  latency_.store(processor_->GetLatencySamples());
}

void Instance::deactivate() {
  // The reverse of activate: processing stops before the processor goes inactive.
  if (auto* p = plugin::capability<plugin::ProcessingStateProcessor>(processor_.get())) (void)p->SetProcessing(false);
  (void)processor_->SetActive(false);
  // Exchanging with 0 reports each dropped note once; run only counts, as printing could block the
  // audio thread.
  if (const uint64_t dropped = droppedOutputEvents_.exchange(0)) {
    std::fprintf(stderr, "corvex: %s: %llu output notes dropped: the host's event buffer was full\n", uri_.c_str(),
                 static_cast<unsigned long long>(dropped));
  }
}

}  // namespace corvex::lv2
