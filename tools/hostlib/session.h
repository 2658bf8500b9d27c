// Session: one instance driven through the sequence a host uses to render.
//
//   std::unique_ptr<Session> s;
//   Session::Open(factory, cid, &s);       // createInstance, initialize, controller
//   s->SetState(blob);                     // optional: setState (+ setComponentState)
//   s->Start(48000, 512);                  // activate main buses, setupProcessing,
//                                          // setActive(true), setProcessing(true)
//   s->Process(block.data());              // once per block
//   s->Stop();                             // setProcessing(false), setActive(false)
//   s->GetState(&blob);
//   s.reset();                             // terminate and release (Stop first if needed)
//
// The controller is the component's own IEditController face or, for a
// plug-in with a separate controller class, an instance of that class,
// joined to the component through IConnectionPoint and kept in step with
// setComponentState (kNotImplemented from setComponentState is accepted, as
// hosts do). Every other refused call becomes an error naming the call and
// its result ("setActive(true): kResultFalse"). Both are initialized with
// the host context (HostContext()).
//
// Process and ProcessCall do a host's duties for what the caller left null:
// an empty input event list, an output event list, an output parameter
// changes list and a playing transport (120 BPM, 4/4, advancing with every
// call). None of them allocates during the call.
// Main thread, except Process (the audio thread; one call at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "hostlib/event_list.h"
#include "hostlib/instance.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/ref.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/factory.h"

namespace corvex::hostlib {

class Session {
 public:
  static Error Open(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid, std::unique_ptr<Session>* out);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ::vst3::IComponent* component() const { return component_.as<::vst3::IComponent>(); }
  ::vst3::IAudioProcessor* audio() const { return audio_.as<::vst3::IAudioProcessor>(); }
  ::vst3::IEditController* controller() const { return controller_.as<::vst3::IEditController>(); }  // may be null
  // The object behind the component (for further queries).
  void* object() const { return component_.get(); }

  // Channel counts of the audio buses of one direction (0 input, 1 output).
  const std::vector<int32_t>& busChannels(int direction) const { return channels_[direction]; }
  // Event buses of one direction (0 input, 1 output).
  int32_t eventBuses(int direction) const { return eventBuses_[direction]; }
  // The controller's parameters in its order; empty without a controller.
  const std::vector<ParameterReport>& parameters() const { return parameters_; }

  uint32_t Latency() const;
  uint32_t Tail() const;

  Error SetState(const std::vector<uint8_t>& blob);
  Error GetState(std::vector<uint8_t>* blob);

  // The processMode setupProcessing announces (kOffline unless set before Start).
  void UseProcessMode(int32_t mode) { processMode_ = mode; }
  Error Start(double sampleRate, int32_t maxBlockSize);
  Error Process(::vst3::ProcessData* data);
  ::vst3::tresult ProcessCall(::vst3::ProcessData* data);
  Error Stop();

  // What the plug-in sent back over all process calls so far: points in
  // output parameter changes, and output events.
  int64_t outputParameterPoints() const { return outputPoints_; }
  int64_t outputEvents() const { return outputEventCount_; }
  // The parameter IDs that received output points (in first-seen order).
  const std::vector<uint32_t>& outputParameterIds() const { return outputIds_; }

  // Controller helpers; each fails without a controller.
  // getParamValueByString of `text` into *normalized.
  Error ParseValue(uint32_t id, const std::string& text, double* normalized) const;
  double ToPlain(uint32_t id, double normalized) const;
  std::string ValueText(uint32_t id, double normalized) const;  // empty if refused
  Error SetNormalized(uint32_t id, double normalized);

 private:
  Session() = default;
  Error open(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid);
  void connect(bool on);

  Ref component_;
  Ref audio_;
  Ref controller_;
  bool separateController_ = false;
  bool initialized_ = false;
  bool controllerInitialized_ = false;
  bool connected_ = false;
  bool active_ = false;
  bool processing_ = false;
  int32_t processMode_ = ::vst3::kOffline;
  std::vector<int32_t> channels_[2];
  int32_t eventBuses_[2] = {0, 0};
  std::vector<ParameterReport> parameters_;
  // The host's lists for process calls that bring none.
  std::unique_ptr<ParameterChanges> outChanges_;
  std::unique_ptr<EventList> inEvents_, outEvents_;
  ::vst3::ProcessContext transport_{};
  int64_t outputPoints_ = 0, outputEventCount_ = 0;
  std::vector<uint32_t> outputIds_;
};

}  // namespace corvex::hostlib
