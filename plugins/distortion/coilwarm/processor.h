// The Coilwarm processor of one edition: its DC and damping parameters with
// their display text, stereo buses, the one-program factory list, the
// two-byte custom state and the signal engine's set-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "edition.h"
#include "framework/bus/configuration.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "framework/process/published.h"
#include "frequencies.h"
#include "transformer.h"

namespace coilwarm {

inline constexpr uint32_t kDCParameterID = 0;
inline constexpr uint32_t kDampingParameterID = 1;

inline constexpr const char* kInvalidDampingState = "Coilwarm: invalid damping state";

class processor final : public corvex::plugin::Processor,
                        public corvex::plugin::StatefulProcessor,
                        public corvex::plugin::FactoryProgramProvider,
                        public corvex::plugin::ControllerParameterProcessor,
                        public corvex::plugin::AutomationParameterProcessor,
                        public corvex::plugin::AssignableParameterProcessor {
 public:
  // `number` 0 to 4; anything else is a programming fault (throws).
  explicit processor(uint8_t number);

  // Processor [main thread unless noted]
  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return &parameters_; }  // [any thread]
  int32_t GetTailSamples() override { return 0; }
  // Checks the rate and sets up a new engine; on error the current one stays.
  corvex::Error Initialize(double sampleRate, int32_t maxBlockSize) override;
  void ProcessAudio(corvex::process::Context& context) override;  // [audio thread]
  // Does nothing: nothing is allocated or freed here.
  corvex::Error SetActive(bool) override { return corvex::Error(); }

  // Custom state: format version 1, then the damping-edited flag. [main thread]
  corvex::Error SaveCustomState(corvex::plugin::ByteWriter& writer) override;
  corvex::Error LoadCustomState(corvex::plugin::ByteReader& reader) override;

  // One program, "Default", which changes nothing.
  corvex::plugin::FactoryProgramList FactoryPrograms() override;
  void ApplyFactoryProgram(int32_t) override {}

  // Any edit of the damping parameter marks it edited. [main / audio thread]
  void ControllerParameterChanged(uint32_t id, double) override { markDampingEdit(id); }
  void AutomationParameterChanged(uint32_t id, double) override { markDampingEdit(id); }

  // The retained editions' damping: unassigned while unedited at 10 kHz.
  // [any thread]
  bool HasUnassignedState(uint32_t id) override { return spec_.unassignedDamp && id == kDampingParameterID; }
  bool IsUnassigned(uint32_t id) override;
  void SetAssigned(uint32_t id, bool assigned) override;

  // Introspection [main thread]
  const specification& spec() const { return spec_; }
  bool dampingEdited() const { return dampEdited_.load(); }
  // The single-precision rate the current engine was set up for; none
  // before the first successful Initialize.
  std::optional<double> engineRate() const;
  // Replaced engines not yet freed (tests).
  size_t retiredEngines() const { return engine_.PendingRetired(); }
  // The current engine, or null; to be read only while no process call runs
  // (tests).
  const transformer* currentEngine() const {
    return corvex::process::Published<transformer>::Reader(engine_).get();
  }

 private:
  std::string formatDamping(double x) const;
  void markDampingEdit(uint32_t id);

  corvex::param::Registry parameters_;
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::ParameterPtr dc_;
  corvex::param::ParameterPtr damping_;  // null for editions without damping
  specification spec_;
  std::atomic<bool> dampEdited_{false};
  // Built by Initialize, run by ProcessAudio; a replaced engine is freed on
  // the main thread by a later Initialize (or the processor's destruction)
  // once no process call holds it.
  corvex::process::Published<transformer> engine_;
  // The last inputs and result of each frequency curve, so that a chunk
  // whose parameter did not move skips the curve's logarithm and
  // exponential. [audio thread only]
  struct dcMemo {
    uint64_t valueBits = ~uint64_t{0};
    double frequency = 0;
  } dcMemo_;
  struct dampingMemo {
    uint64_t valueBits = ~uint64_t{0};
    bool edited = false;
    dampingSetting setting{false, 0};
  } dampingMemo_;
};

// A processor for edition `number` (0 to 4).
std::unique_ptr<processor> newProcessor(uint8_t number);

}  // namespace coilwarm
