// One LV2 plug-in instance: a processor of a registered class driven through
// the framework's processor contract, as the VST 3 face drives it.
//
// Scenarios (who calls what):
//   load      instantiate [instantiation] -> connect_port* -> activate ->
//             run* [audio] -> deactivate -> cleanup [instantiation]
//   state     save / restore [any thread but instantiation; may overlap run]:
//             restore loads the blob through the state manager, then the
//             host writes the control ports it saved; the next run compares
//             every port with the restored value, so a port that differs
//             from the state wins and one that agrees leaves it untouched.
//   automate  a control port whose value changed since the last run becomes
//             a parameter change at offset 0 of that block, normalized
//             through the parameter's own curve.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "base/error.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "framework/state/manager.h"
#include "lv2/ports.h"
#include "lv2/programs.h"
#include "midi/event.h"

namespace corvex::lv2 {

// Block length when the host states none (options bufsz:maxBlockLength or
// bufsz:nominalBlockLength); longer runs are cut into blocks of this size.
inline constexpr int32_t kDefaultBlockLength = 4096;

class Instance {
 public:
  // A processor of `plugin`, set up for `sampleRate`; null with the reason
  // in `err`. [instantiation]
  static std::unique_ptr<Instance> create(plugin::Plugin& plugin, std::string uri, double sampleRate,
                                          const LV2_Feature* const* features, Error* err);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // [audio class] connect_port may come at any time outside run.
  void connect(uint32_t port, void* data);
  void run(uint32_t sampleCount);
  // [instantiation class]
  void activate();
  void deactivate();

  // The state extension. [any thread but instantiation]
  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle,
                        const LV2_Feature* const* features);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                           const LV2_Feature* const* features);

  const PortLayout& layout() const { return layout_; }
  int32_t blockLength() const { return blockLength_; }
  plugin::Processor* processor() const { return processor_.get(); }

 private:
  Instance() = default;

  struct control {
    uint32_t port;
    param::Parameter* parameter;
    float last;  // the value the parameter holds as the port saw it last
  };
  struct urids {
    LV2_URID midiEvent = 0, sequence = 0, chunk = 0, stateKey = 0;
  };

  state::Manager stateManager() const;
  LV2_URID mapURI(const LV2_Feature* const* features, const char* uri) const;
  void collectControls(process::Context& ctx);
  void collectInputEvents();
  void mapAudio(process::Context& ctx, uint32_t start, uint32_t length);
  void applyChanges(std::span<const process::ParameterChange> changes);
  void publishInputEvents(process::Context& ctx, int64_t a, int64_t c);
  void beginOutputEvents();
  void sendOutputEvents(process::Context& ctx, int64_t a);

  std::string uri_;
  std::unique_ptr<plugin::Processor> processor_;
  std::optional<FactoryProgramSet> programs_;  // calls into processor_: declared after it
  param::Registry* registry_ = nullptr;
  plugin::AutomationParameterProcessor* automation_ = nullptr;
  PortLayout layout_;
  double sampleRate_ = 0;
  int32_t blockLength_ = kDefaultBlockLength;
  LV2_URID_Map* map_ = nullptr;
  urids urids_;

  std::shared_ptr<process::Context> ctx_;
  std::vector<void*> portData_;
  std::vector<control> controls_;
  std::vector<uint32_t> audioIn_, audioOut_;  // port index per channel of the main buses
  int64_t latencyPort_ = -1, eventsInPort_ = -1, eventsOutPort_ = -1;
  std::optional<bus::Info> noteOutputBus_;

  // Run scratch, sized at instantiation.
  std::vector<midi::Event> blockEvents_;
  std::vector<midi::Event> outputEvents_;
  uint32_t outputCapacity_ = 0;

  std::atomic<bool> resync_{false};  // a restore happened: compare ports with the restored values
  std::atomic<int32_t> latency_{0};
};

}  // namespace corvex::lv2
