/*
 * Drives one plug-in instance from creation to teardown. Open builds the component, its audio face
 * and, where there is one, a controller, then sets aside the lists that ProcessCall lends to
 * blocks arriving without them. Start and Stop bracket the process calls, and a flag records each
 * step that succeeded. The destructor reads those flags, so a session that failed half-way undoes
 * only what was done.
 */
#include "hostlib/session.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/utf16.h"
#include "hostlib/factory.h"
#include "hostlib/host_context.h"
#include "hostlib/memory_stream.h"
#include "hostlib/process_data.h"
#include "hostlib/result.h"
#include "vst3/abi/connection_point.h"
#include "vst3/abi/iids.h"

namespace corvex::hostlib {

// On failure *out stays untouched, and destroying the local session terminates and releases
// whatever open() had reached.
Error Session::Open(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid, std::unique_ptr<Session>* out) {
  std::unique_ptr<Session> s(new Session());
  if (Error err = s->open(factory, cid)) return err;
  *out = std::move(s);
  return Error();
}

Error Session::open(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid) {
  void* obj = nullptr;
  if (Error err = CreateInstance(factory, cid, ::vst3::kIComponentIID, &obj)) return err;
  component_ = Ref::Adopt(obj);
  auto* c = component();
  if (Error err = CheckResult("initialize", c->vtbl->initialize(c, HostContext()))) return err;
  // Set only after initialize succeeded, because the destructor pairs terminate with this flag.
  initialized_ = true;
  audio_ = component_.Query(::vst3::kIAudioProcessorIID);
  if (!audio_) return Error::New("the class offers no IAudioProcessor");

  // When the component itself answers, controllerInitialized_ stays false, so the one object is
  // neither initialized nor terminated twice.
  controller_ = component_.Query(::vst3::kIEditControllerIID);
  if (!controller_) {
    // A separate controller class, as most plug-ins outside this framework have.
    ::vst3::Uid controllerCid{};
    if (c->vtbl->getControllerClassId(c, controllerCid.bytes) == ::vst3::kResultOk) {
      void* ctl = nullptr;
      // A controller that can't be created is no error: the session goes on without one, and
      // parameters_ stays empty.
      if (!CreateInstance(factory, controllerCid, ::vst3::kIEditControllerIID, &ctl)) {
        controller_ = Ref::Adopt(ctl);
        separateController_ = true;
        auto* e = controller();
        if (Error err = CheckResult("controller initialize", e->vtbl->initialize(e, HostContext()))) return err;
        controllerInitialized_ = true;
        connect(true);
        std::vector<uint8_t> blob;
        // Gives the new controller the component's present values. A refused getState or
        // setComponentState does not fail Open.
        if (!GetState(&blob) && !blob.empty()) {  // an empty state carries nothing to tell
          MemoryStream stream(blob);
          e->vtbl->setComponentState(e, stream.face());
        }
      }
    }
  }
  if (controller_) parameters_ = ControllerParameters(controller());
  outChanges_ = std::make_unique<ParameterChanges>();
  outChanges_->Reserve(parameters_.size() + 16, 256);
  // This capacity is the limit on recorded output IDs: 40 parameters give room for at least 56.
  // ProcessCall stops recording when it is full instead of growing the vector.
  outputIds_.reserve(parameters_.size() + 16);
  inEvents_ = std::make_unique<EventList>();
  outEvents_ = std::make_unique<EventList>();

  for (int dir : {::vst3::kInput, ::vst3::kOutput}) {
    // A negative answer counts as no event buses.
    eventBuses_[dir] = std::max(c->vtbl->getBusCount(c, ::vst3::kEvent, dir), 0);
    const int32_t count = c->vtbl->getBusCount(c, ::vst3::kAudio, dir);
    for (int32_t i = 0; i < count; ++i) {
      ::vst3::BusInfo info{};
      if (Error err = CheckResult(Sprintf("getBusInfo(kAudio, %d, %d)", dir, i),
                                  c->vtbl->getBusInfo(c, ::vst3::kAudio, dir, i, &info))) {
        return err;
      }
      channels_[dir].push_back(info.channelCount);
    }
  }
  return Error();
}

// Joins (or parts) the component and a separate controller through their
// IConnectionPoint faces, when both have one.
void Session::connect(bool on) {
  // Both faces are queried afresh and released on return. With no controller the second query is
  // empty and nothing happens.
  Ref a = component_.Query(::vst3::kIConnectionPointIID);
  Ref b = controller_.Query(::vst3::kIConnectionPointIID);
  if (!a || !b) return;
  auto* pa = a.as<::vst3::IConnectionPoint>();
  auto* pb = b.as<::vst3::IConnectionPoint>();
  if (on) {
    connected_ = pa->vtbl->connect(pa, pb) == ::vst3::kResultOk && pb->vtbl->connect(pb, pa) == ::vst3::kResultOk;
  } else if (connected_) {
    pa->vtbl->disconnect(pa, pb);
    pb->vtbl->disconnect(pb, pa);
    connected_ = false;
  }
}

// Teardown runs backwards through the setup: processing stops first, then the two objects are
// parted while both still live, then each is terminated before its last reference here goes. Stop
// does nothing if the caller has already called it.
Session::~Session() {
  Stop();
  connect(false);
  if (controllerInitialized_) controller()->vtbl->terminate(controller());
  controller_.reset();
  if (initialized_) component()->vtbl->terminate(component());
  audio_.reset();
  component_.reset();
}

uint32_t Session::Latency() const { return audio()->vtbl->getLatencySamples(audio()); }
uint32_t Session::Tail() const { return audio()->vtbl->getTailSamples(audio()); }

Error Session::SetState(const std::vector<uint8_t>& blob) {
  MemoryStream stream(blob);
  if (Error err = CheckResult("setState", component()->vtbl->setState(component(), stream.face()))) return err;
  // When the component is its own controller, setState has already reached that object, so there
  // is no second call.
  if (separateController_) {
    // The component has read from this stream, so it goes back to the start before the controller
    // reads the same bytes.
    stream.rewind();
    // Many controllers answer kNotImplemented and take their values from the
    // component's messages instead; hosts carry on.
    const ::vst3::tresult r = controller()->vtbl->setComponentState(controller(), stream.face());
    if (r != ::vst3::kNotImplemented) {
      if (Error err = CheckResult("setComponentState", r)) return err;
    }
  }
  return Error();
}

// *blob is written only on success; a refused getState leaves the caller's bytes as they were.
Error Session::GetState(std::vector<uint8_t>* blob) {
  MemoryStream stream;
  if (Error err = CheckResult("getState", component()->vtbl->getState(component(), stream.face()))) return err;
  *blob = stream.bytes();
  return Error();
}

Error Session::Start(double sampleRate, int32_t maxBlockSize) {
  auto* c = component();
  auto* a = audio();
  // Main buses on, as hosts do; the plug-in's own defaults stay for the rest.
  for (int dir : {::vst3::kInput, ::vst3::kOutput}) {
    // Only bus 0 of each direction is activated, and the answer is not checked.
    if (!channels_[dir].empty()) c->vtbl->activateBus(c, ::vst3::kAudio, dir, 0, 1);
  }
  if (Error err = CheckResult("canProcessSampleSize(kSample32)", a->vtbl->canProcessSampleSize(a, ::vst3::kSample32))) {
    return err;
  }
  ::vst3::ProcessSetup setup{};
  setup.processMode = processMode_;
  setup.symbolicSampleSize = ::vst3::kSample32;
  setup.maxSamplesPerBlock = maxBlockSize;
  setup.sampleRate = sampleRate;
  // Setup comes before setActive because VST3 takes setupProcessing only while the component is
  // inactive.
  if (Error err = CheckResult(Sprintf("setupProcessing(%v Hz, %d samples)", sampleRate, maxBlockSize),
                              a->vtbl->setupProcessing(a, &setup))) {
    return err;
  }
  if (Error err = CheckResult("setActive(true)", c->vtbl->setActive(c, 1))) return err;
  // Set before setProcessing is tried, so that if it is refused, Stop still deactivates the
  // component.
  active_ = true;
  // Each Start takes the host's own transport back to the beginning at the new sample rate.
  StartTransport(&transport_, sampleRate);
  // kNotImplemented is an accepted answer to setProcessing.
  const ::vst3::tresult r = a->vtbl->setProcessing(a, 1);
  if (r != ::vst3::kNotImplemented) {
    if (Error err = CheckResult("setProcessing(true)", r)) return err;
  }
  processing_ = true;
  return Error();
}

Error Session::Process(::vst3::ProcessData* data) { return CheckResult("process", ProcessCall(data)); }

::vst3::tresult Session::ProcessCall(::vst3::ProcessData* data) {
  // Remembers which slots came in null. Only those are filled, and they are nulled again after the
  // call; left set, they would look like the caller's own lists next time and be neither cleared
  // nor counted.
  const bool ownChanges = data->outputParameterChanges == nullptr;
  const bool ownIn = data->inputEvents == nullptr;
  const bool ownOut = data->outputEvents == nullptr;
  const bool ownTransport = data->processContext == nullptr;
  if (ownChanges) {
    outChanges_->Clear();
    data->outputParameterChanges = outChanges_->face();
  }
  if (ownIn) {
    inEvents_->Clear();
    data->inputEvents = inEvents_->face();
  }
  if (ownOut) {
    outEvents_->Clear();
    data->outputEvents = outEvents_->face();
  }
  if (ownTransport) data->processContext = &transport_;
  const ::vst3::tresult r = audio()->vtbl->process(audio(), data);
  if (ownChanges) {
    // Points are counted only from the session's list; a caller that brings its own must count
    // them itself.
    outputPoints_ += outChanges_->pointCount();
    for (int32_t i = 0; i < outChanges_->count(); ++i) {
      const ParamValueQueue* q = outChanges_->queue(i);
      // The capacity test keeps push_back from allocating on the audio thread; further new IDs are
      // dropped. The search keeps each ID once.
      if (q != nullptr && outputIds_.size() < outputIds_.capacity() &&
          std::find(outputIds_.begin(), outputIds_.end(), q->id()) == outputIds_.end()) {
        outputIds_.push_back(q->id());
      }
    }
    data->outputParameterChanges = nullptr;
  }
  if (ownOut) {
    outputEventCount_ += static_cast<int64_t>(outEvents_->events().size());
    data->outputEvents = nullptr;
  }
  if (ownIn) data->inputEvents = nullptr;
  // Moves even when process was refused, and a negative numSamples counts as 0. Two blocks of 512
  // take the position from 0 to 512 and then 1024. A caller's own transport is left alone.
  if (ownTransport) {
    data->processContext = nullptr;
    // The transport moves on by the samples played.
    MoveTransport(&transport_, transport_.projectTimeSamples + std::max(data->numSamples, 0));
  }
  return r;
}

// Undoes Start in reverse order. Each flag is cleared before its call, so a repeated Stop makes no
// second attempt.
Error Session::Stop() {
  Error err;
  if (processing_) {
    processing_ = false;
    const ::vst3::tresult r = audio()->vtbl->setProcessing(audio(), 0);
    if (r != ::vst3::kNotImplemented) err = CheckResult("setProcessing(false)", r);
  }
  if (active_) {
    active_ = false;
    Error e = CheckResult("setActive(false)", component()->vtbl->setActive(component(), 0));
    // The first error wins, but a refused setProcessing(false) does not keep setActive(false) from
    // being called.
    if (!err) err = e;
  }
  return err;
}

Error Session::ParseValue(uint32_t id, const std::string& text, double* normalized) const {
  if (!controller_) return Error::New("the plug-in has no edit controller");
  ::vst3::String128 s{};
  putUTF16(s, text);
  // The parsed value lands in a local first, so *normalized keeps its old value when the text is
  // refused.
  double n = 0;
  if (Error err = CheckResult("getParamValueByString", controller()->vtbl->getParamValueByString(controller(), id, s, &n))) {
    return err;
  }
  *normalized = n;
  return Error();
}

// Without a controller the value comes back unchanged: 0.25 stays 0.25.
double Session::ToPlain(uint32_t id, double normalized) const {
  return controller_ ? controller()->vtbl->normalizedParamToPlain(controller(), id, normalized) : normalized;
}

// Empty text stands for a missing controller as well as a refusal, so callers can't tell them
// apart.
std::string Session::ValueText(uint32_t id, double normalized) const {
  if (!controller_) return "";
  ::vst3::String128 s{};
  if (controller()->vtbl->getParamStringByValue(controller(), id, normalized, s) != ::vst3::kResultOk) return "";
  return takeUTF16(s);
}

// Calls the controller face only; nothing is queued as a parameter change for the next process
// call.
Error Session::SetNormalized(uint32_t id, double normalized) {
  if (!controller_) return Error::New("the plug-in has no edit controller");
  return CheckResult("setParamNormalized", controller()->vtbl->setParamNormalized(controller(), id, normalized));
}

}  // namespace corvex::hostlib
