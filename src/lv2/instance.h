// One LV2 plug-in instance: a processor of a registered class driven through
// the framework's processor contract, as the VST 3 face drives it.
//
// Scenarios (who calls what):
//   load      instantiate [instantiation] -> connect_port* -> activate ->
//             run* [audio] -> deactivate -> cleanup [instantiation]
//   state     save [any thread but instantiation; may overlap run] and
//             restore [instantiation class, as the state extension says;
//             the face does not offer state:threadSafeRestore, though a
//             restore beside run changes each value atomically]: restore
//             loads the blob through the state manager (without one, a fresh
//             instance's blob: the defaults), then the host writes the
//             control ports it saved; the next run compares every port with
//             the restored value, so a port that differs from the state wins
//             and one that agrees leaves it untouched. A preset's program
//             property chooses its factory program at the next run.
//   automate  a control port whose value changed since the last run becomes
//             a parameter change at offset 0 of that block, normalized
//             through the parameter's own curve. A parameter with an
//             unassigned state (plugin::AssignableParameterProcessor) shows
//             it as kUnassignedPortValue, below its range: any value below
//             the range returns it there, any value in it assigns it.
//   notes     every note of the input sequence reaches the processor at its
//             frame: a chunk ends early where its queue is full. Output
//             notes beyond the host's buffer are dropped and counted
//             (reported at deactivation).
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
#include "midi/event_queue.h"

namespace corvex::lv2 {

// Block length when the host states none (options bufsz:maxBlockLength or
// bufsz:nominalBlockLength); longer runs are cut into blocks of this size.
inline constexpr int32_t kDefaultBlockLength = 4096;
// State properties, under the plug-in's URI: the blob (atom:Chunk), and in
// factory presets only the program they choose (atom:Int).
inline constexpr const char* kStateKeySuffix = "#state";
inline constexpr const char* kProgramKeySuffix = "#program";
// Notes one chunk passes to the processor at most: the context's queue
// holds that many without growing.
inline constexpr size_t kChunkEvents = midi::kDefaultQueueCapacity;
// The port value of an unassigned parameter (the VST 3 face shows it as 0).
inline constexpr float kUnassignedPortValue = 0.0f;

// The state manager of the LV2 face for `processor`: its registry and its
// custom section, the blob the VST 3 face saves. [any thread but audio]
state::Manager stateManagerOf(plugin::Processor& processor);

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
    bool unassignable = false;  // has an unassigned state
    bool unassign = false;      // this run returns it to unassigned
  };
  // The notes of the input sequence not yet published. [audio thread]
  struct inputCursor {
    const uint8_t* next = nullptr;  // the event after the pending note
    const uint8_t* end = nullptr;
    bool pending = false;  // a note at `frame` waits
    int64_t frame = 0;
    uint8_t msg[3] = {0, 0, 0};
  };
  struct urids {
    LV2_URID midiEvent = 0, sequence = 0, chunk = 0, stateKey = 0;
  };

  void restoreProgram(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                      const LV2_Feature* const* features);
  LV2_URID mapURI(const LV2_Feature* const* features, const char* uri) const;
  float portValue(const control& c) const;
  void collectControls(process::Context& ctx);
  void applyPendingProgram();
  void beginInputEvents();
  void nextInputNote(inputCursor& cursor) const;
  int64_t chunkEnd(int64_t a, int64_t c, int64_t runLength) const;
  void mapAudio(process::Context& ctx, uint32_t start, uint32_t length);
  void applyChanges(std::span<const process::ParameterChange> changes);
  void publishInputEvents(process::Context& ctx, int64_t a, int64_t c, int64_t runLength);
  void beginOutputEvents();
  void sendOutputEvents(process::Context& ctx, int64_t a);

  std::string uri_;
  std::unique_ptr<plugin::Processor> processor_;
  std::optional<FactoryProgramSet> programs_;  // calls into processor_: declared after it
  param::Registry* registry_ = nullptr;
  plugin::AutomationParameterProcessor* automation_ = nullptr;
  plugin::AssignableParameterProcessor* assignable_ = nullptr;
  std::vector<uint8_t> defaultState_;  // a fresh instance's blob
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
  inputCursor input_;
  std::vector<midi::Event> outputEvents_;
  uint32_t outputCapacity_ = 0;
  std::atomic<uint64_t> droppedOutputEvents_{0};

  std::atomic<bool> resync_{false};  // a restore happened: compare ports with the restored values
  std::atomic<int32_t> latency_{0};
  std::atomic<int32_t> pendingProgram_{-1};  // from a restored preset
};

}  // namespace corvex::lv2
