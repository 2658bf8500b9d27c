// What a host learns from one instance before it processes: its buses,
// latency and tail. Creates the instance, initializes it, asks, terminates
// and releases it. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "hostlib/ref.h"
#include "hostlib/unit_report.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/factory.h"

namespace corvex::hostlib {

struct BusReport {
  int32_t mediaType = 0;  // kAudio 0, kEvent 1
  int32_t direction = 0;  // kInput 0, kOutput 1
  int32_t index = 0;
  std::string name;
  int32_t channelCount = 0;
  int32_t busType = 0;  // kMain 0, kAux 1
  uint32_t flags = 0;   // kDefaultActive 1
  bool hasArrangement = false;  // audio buses whose getBusArrangement answered
  uint64_t arrangement = 0;
};

struct ParameterReport {
  uint32_t id = 0;
  std::string title;
  std::string shortTitle;
  std::string units;
  int32_t stepCount = 0;
  double defaultNormalized = 0;
  std::string defaultText;  // getParamStringByValue of the default; empty if refused
  int32_t flags = 0;
};

struct InstanceReport {
  uint32_t latencySamples = 0;
  uint32_t tailSamples = 0;
  std::vector<BusReport> buses;  // audio inputs, audio outputs, event inputs, event outputs
  std::vector<ParameterReport> parameters;  // in the controller's order; empty without IEditController
  UnitsReport units;
};

// The separate controller class of an initialized component, as a host
// sets it up: created, initialized with the host context, connected, and
// given the component's state. Open answers false when the component names
// no controller class or it cannot be made.
class SeparateController {
 public:
  SeparateController() = default;
  ~SeparateController();
  SeparateController(const SeparateController&) = delete;
  SeparateController& operator=(const SeparateController&) = delete;
  bool Open(::vst3::IPluginFactory* factory, const Ref& component);
  void Close();
  ::vst3::IEditController* controller() const { return controller_.as<::vst3::IEditController>(); }
  void* object() const { return controller_.get(); }

 private:
  Ref controller_, a_, b_;
  bool initialized_ = false;
  bool connected_ = false;
};

// Fails when the class cannot be created, offers no IAudioProcessor, or
// refuses initialize; a bus that does not answer getBusInfo is an error too.
Error InspectInstance(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid, InstanceReport* out);

// getParameterInfo for every index, with the default's text; parameters
// whose info is refused are left out.
std::vector<ParameterReport> ControllerParameters(::vst3::IEditController* controller);

// Names of the ParameterInfo flag bits set in `flags` ("kCanAutomate", ...),
// in bit order; a bit without a name as "0x00000040".
std::vector<std::string> ParameterFlagNames(int32_t flags);

// "kMono", "kStereo", "k51", ...; other masks as their hexadecimal value.
std::string SpeakerArrangementName(uint64_t arrangement);

}  // namespace corvex::hostlib
