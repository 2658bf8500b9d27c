// A Component whose answers and faults a test chooses, registered straight
// into the handle table (no processor behind it).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vst3/component/component.h"
#include "vst3/bridge/fault.h"
#include "vst3/bridge/handle_table.h"

namespace corvex::testing {

// Stands in for a real plug-in component, so bridge code can be driven without one. Calls arrive
// through the handle that registerFake returns; four operations run replaceable hooks, and the
// others give fixed answers or ones read from fields. Some methods pass their name through
// maybeFault first, so setting faultIn makes that one call raise. Hooks and plain fields have no
// lock, so set them before other threads make calls that use them.
struct FakeComponent : bridge::Component {
  // An empty Error means success, so an untouched hook succeeds. Replace a hook rather than
  // clearing it: calling an empty std::function throws std::bad_function_call.
  std::function<Error(bool)> setActive = [](bool) { return Error(); };
  std::function<Error()> process = [] { return Error(); };
  std::function<Error()> terminate = [] { return Error(); };
  std::function<Error()> setupProcessing = [] { return Error(); };
  // The operation (or, for tracing, the method text) that raises a fault.
  std::string faultIn;
  // Not owned; null means no counting. The counter must outlive the component, which may be freed
  // long after its release.
  std::atomic<int>* destroyed = nullptr;
  std::vector<std::string> traces;
  // The handle table stress test counts a read only when it gets 7 back; with another default its
  // writers would wait forever for the first one.
  uint32_t latency = 7;

  ~FakeComponent() override {
    if (destroyed) destroyed->fetch_add(1);
  }

  Error ActivateBus(int32_t, int32_t, int32_t, bool) override { return Error(); }
  Error CanProcessSampleSize(int32_t) override { return Error(); }
  bridge::Result<uint64_t> GetBusArrangement(int32_t, int32_t) override { return {3, Error()}; }
  int32_t GetBusCount(int32_t, int32_t) override {
    maybeFault("GetBusCount");
    return 1;
  }
  bridge::Result<bridge::BusInfoRecord> GetBusInfo(int32_t, int32_t, int32_t) override { return {}; }
  std::array<uint8_t, 16> GetControllerClassID() override { return {}; }
  uint32_t GetLatencySamples() override {
    maybeFault("GetLatencySamples");
    return latency;
  }
  double GetParamNormalized(uint32_t) override { return 0.25; }
  bridge::Result<std::string> GetParamStringByValue(uint32_t, double) override { return {}; }
  bridge::Result<double> GetParamValueByString(uint32_t, const std::string&) override { return {}; }
  int32_t GetParameterCount() override { return 2; }
  bridge::Result<bridge::ParameterInfoRecord> GetParameterInfo(int32_t) override { return {}; }
  bridge::Result<std::vector<uint8_t>> GetState() override { return {}; }
  uint32_t GetTailSamples() override { return 9; }
  Error Initialize(void*) override { return Error(); }
  double NormalizedParamToPlain(uint32_t, double v) override {
    maybeFault("NormalizedParamToPlain");
    // Doubling here and halving in PlainParamToNormalized are inverses: 0.25 becomes 0.5 and comes
    // back as 0.25.
    return v * 2;
  }
  double PlainParamToNormalized(uint32_t, double v) override {
    maybeFault("PlainParamToNormalized");
    return v / 2;
  }
  Error Process(vst3::ProcessData*) override { return process(); }
  Error SetActive(bool state) override {
    // Traced before the hook runs, so a call whose hook returns an error is still recorded.
    TraceHostCall("IComponent.setActive", state ? 1 : 0, 0, 0, 0);
    return setActive(state);
  }
  Error SetBusArrangements(const std::vector<uint64_t>&, const std::vector<uint64_t>&) override { return Error(); }
  Error SetIOMode(int32_t) override { return Error(); }
  Error SetParamNormalized(uint32_t, double) override { return Error(); }
  Error SetProcessing(bool) override { return Error(); }
  Error SetState(const std::vector<uint8_t>&) override { return Error(); }
  Error SetupProcessing(const bridge::ProcessSetupRecord&) override { return setupProcessing(); }
  Error Terminate() override { return terminate(); }
  bool HasMIDIControllerMapping() override { return false; }
  bridge::Result<uint32_t> GetMIDIControllerAssignment(int32_t, int16_t, int16_t) override { return midiAssignment; }
  bridge::Result<uint32_t> midiAssignment{0, Error::New("no mapping")};
  int32_t FactoryProgramListCount() override { return 0; }
  bridge::Result<bridge::ProgramListRecord> FactoryProgramListInfo() override { return {{}, Error::New("none")}; }
  bridge::Result<std::string> FactoryProgramName(int32_t, int32_t) override { return {{}, Error::New("none")}; }
  void TraceHostCall(const char* method, int64_t, int64_t, int64_t, double) override {
    maybeFault(method);
    traces.push_back(method);
  }

  void maybeFault(const char* op) const {
    // The whole text must match, case included: "IComponent.setActive" faults through
    // TraceHostCall, while "SetActive" matches nothing.
    if (faultIn == op) bridge::raiseFault(std::string("fault in ") + op);
  }
};

// Registers a fake; returns its id. `out` receives the fake (owned by the table).
inline uint64_t registerFake(FakeComponent** out = nullptr) {
  auto wrapper = std::make_shared<bridge::componentWrapper>();
  auto fake = std::make_unique<FakeComponent>();
  // Taken before the move below, which leaves `fake` null. The pointer dangles once the component
  // is destroyed.
  if (out) *out = fake.get();
  wrapper->component = std::move(fake);
  return bridge::registerComponent(std::move(wrapper));
}

}  // namespace corvex::testing
