// componentImpl: the framework side of one instance.
//
// It owns the processor and everything the framework keeps per instance, and
// implements the Component operations the bridge calls. It enforces no order
// of host calls: each operation does its work whatever came before; the only
// gates are the processing flag for process and the once-only termination.
//
// Threads: setActive, setupProcessing and terminate are serialised by `mu_`,
// which process never takes. process reads processCtx_, processing_ and
// sampleRateBits_ without a lock. initialize runs without a lock (hosts do
// not initialize while processing).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "framework/state/manager.h"
#include "vst3/component/component.h"
#include "vst3/component/event_conversion.h"
#include "vst3/component/factory_programs.h"
#include "vst3/abi/events.h"

namespace vst3 {
struct AudioBusBuffers;
struct IEventList;
struct ProcessContext;
}

namespace corvex::bridge {

struct componentWrapper;

class componentImpl final : public Component {
 public:
  // newComponent: asks for the registry, finds the observer, and publishes a
  // provisional context of the smallest size (setupProcessing sizes the
  // real one; the maximum block size is 8192 until then). The factory
  // programs, when the processor has them, come made already: their
  // parameter is then in the registry the context is sized for. Null
  // without factory programs.
  explicit componentImpl(std::unique_ptr<plugin::Processor> processor,
                         std::unique_ptr<factoryPrograms> programs = nullptr);
  ~componentImpl() override;

  plugin::Processor* processor() const { return processor_.get(); }
  void setWrapper(componentWrapper* wrapper) { wrapper_ = wrapper; }
  componentWrapper* wrapper() const { return wrapper_; }
  factoryPrograms* programs() const { return programs_.get(); }

  // Lifecycle [main thread]
  Error Initialize(void* hostContext) override;
  Error Terminate() override;
  std::array<uint8_t, 16> GetControllerClassID() override;
  Error SetIOMode(int32_t mode) override;
  Error SetActive(bool state) override;
  uint32_t GetLatencySamples() override;
  uint32_t GetTailSamples() override;

  // Buses [main thread]
  int32_t GetBusCount(int32_t mediaType, int32_t direction) override;
  Result<BusInfoRecord> GetBusInfo(int32_t mediaType, int32_t direction, int32_t index) override;
  Error ActivateBus(int32_t mediaType, int32_t direction, int32_t index, bool state) override;
  Error SetBusArrangements(const std::vector<uint64_t>& inputs, const std::vector<uint64_t>& outputs) override;
  Result<uint64_t> GetBusArrangement(int32_t direction, int32_t index) override;

  // Processing setup [main thread] and process [audio thread]
  Error CanProcessSampleSize(int32_t symbolicSampleSize) override;
  Error SetupProcessing(const ProcessSetupRecord& setup) override;
  Error SetProcessing(bool state) override;
  Error Process(::vst3::ProcessData* data) override;

  // Edit controller [main thread]
  int32_t GetParameterCount() override;
  Result<ParameterInfoRecord> GetParameterInfo(int32_t index) override;
  Result<std::string> GetParamStringByValue(uint32_t id, double normalized) override;
  Result<double> GetParamValueByString(uint32_t id, const std::string& text) override;
  double NormalizedParamToPlain(uint32_t id, double value) override;
  double PlainParamToNormalized(uint32_t id, double value) override;
  double GetParamNormalized(uint32_t id) override;
  Error SetParamNormalized(uint32_t id, double value) override;
  // An editor's edit: stored as by SetParamNormalized (a value that is not
  // finite is refused), then the host's performEdit with the stored value.
  Error SetParamNormalizedWithNotification(uint32_t id, double value);

  // State [main thread]
  Result<std::vector<uint8_t>> GetState() override;
  Error SetState(const std::vector<uint8_t>& state) override;
  // A fresh state manager for one getState/setState, with the processor's
  // custom state callables when it has them; for a processor without a
  // registry, one over no parameters. An error only without a processor.
  Result<state::Manager> stateManager() const;

  // MIDI mapping and factory programs [main thread]
  bool HasMIDIControllerMapping() override;
  Result<uint32_t> GetMIDIControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller) override;
  int32_t FactoryProgramListCount() override;
  Result<ProgramListRecord> FactoryProgramListInfo() override;
  Result<std::string> FactoryProgramName(int32_t listId, int32_t index) override;

  void TraceHostCall(const char* method, int64_t a, int64_t b, int64_t c, double f) override;

  // Introspection for tests.
  int32_t maxBlockSize() const { return maxBlockSize_.load(); }
  double sampleRate() const;
  bool processing() const { return processing_.load(); }
  process::Context* currentContext() const { return processCtx_.load(); }
  bus::Configuration* busConfig() const { return busConfig_.load(); }

 private:
  const bus::Configuration* buses() const;
  bool isProgramParameter(uint32_t id) const;
  // Stores a controller-side value (limited to [0, 1]) and runs the
  // controller hook, or hands a program choice over; returns what was stored.
  Result<double> storeControllerValue(uint32_t id, double value);
  int32_t audioBusCount(bus::Direction direction) const;
  Result<uint64_t> busArrangement(bus::Direction direction, int32_t index) const;
  // Publishes a context; the previous one is freed once no process call can
  // hold it any more.
  void publishContext(std::shared_ptr<process::Context> context);
  // Maps the host's buffers of one direction into the context's views.
  void mapBuses(std::vector<process::BusBuffers>& buses, std::vector<process::ChannelView>& flat, int32_t hostCount,
                const ::vst3::AudioBusBuffers* hostBuses, int64_t length);
  // The rest of the process call (component_processing.cc, component_events.cc).
  static void copyTransport(process::TransportInfo& transport, const ::vst3::ProcessContext* host);
  void collectParameterChanges(process::Context& ctx, ::vst3::ProcessData& data);
  void sampleAccurateLoop(process::Context& ctx, ::vst3::IEventList* outputList, int64_t length);
  void processChunk(process::Context& ctx, ::vst3::IEventList* outputList, int64_t a, int64_t c);
  void applyChangeGroup(process::Context& ctx, std::span<const process::ParameterChange> group);
  void collectInputEvents(::vst3::IEventList* list);
  void publishInputEvents(process::Context& ctx, int64_t a, int64_t c);
  void deferInputEvents(process::Context& ctx, int64_t a, int64_t c);
  void sendOutputNotes(process::Context& ctx, ::vst3::IEventList* list, int64_t a);

  std::unique_ptr<plugin::Processor> processor_;
  std::unique_ptr<factoryPrograms> programs_;  // calls into processor_: declared after it, freed before it
  plugin::HostCallObserver* hostCallObserver_ = nullptr;
  // Found once: the process call asks for it between every two chunks.
  plugin::AutomationParameterProcessor* automation_ = nullptr;
  param::Registry* registry_ = nullptr;

  std::atomic<process::Context*> processCtx_{nullptr};
  std::shared_ptr<process::Context> ownedCtx_;  // keeps processCtx_ alive; under mu_ or construction
  std::atomic<bus::Configuration*> busConfig_{nullptr};
  std::atomic<uint64_t> sampleRateBits_{0};
  std::atomic<bool> processing_{false};
  std::atomic<int32_t> maxBlockSize_{8192};
  // Per-block storage sized by setupProcessing (under mu_, while no process
  // call runs) and reused by every process call.
  // The block's channel views while chunks stand in for them.
  std::vector<process::ChannelView> chunkInput_, chunkOutput_;
  std::optional<bus::Info> noteOutputBus_;
  std::vector<midi::Event> outputEvents_;
  // Process-call scratch, touched only by process: the host writes each
  // automation point and event here, so reading one needs no allocation.
  int32_t cSampleOffset_ = 0;
  double cValue_ = 0.0;
  ::vst3::Event cEvent_{};
  // This block's converted input events in host order; reserved at
  // creation and setup, keeps its capacity.
  std::vector<hostNote> blockEvents_;
  size_t publishedEvents_ = 0;  // blockEvents_ before it belong to past chunks
  // The current chunk's events, handed to the context on its first use.
  struct chunkEventSource final : process::InputEventSource {
    explicit chunkEventSource(componentImpl* owner) : owner(owner) {}
    void FillInputEvents(process::Context& ctx) override { owner->publishInputEvents(ctx, first, end); }
    componentImpl* owner;
    int64_t first = 0;
    int64_t end = 0;
  };
  chunkEventSource chunkEvents_{this};
  bool active_ = false;      // under mu_; no operation reads it
  bool terminated_ = false;  // under mu_
  std::mutex mu_;
  componentWrapper* wrapper_ = nullptr;
};

}  // namespace corvex::bridge
