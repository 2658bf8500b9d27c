// Optional processor capabilities.
//
// Each is a small abstract interface that a processor class implements
// beside Processor. The framework tests the processor itself for a capability
// at the point of use (a dynamic_cast, so the answer is fixed for the
// processor's whole life) and never selects one by configuration.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"
#include "framework/plugin/bytes.h"
#include "framework/plugin/host_call.h"
#include "framework/plugin/processor.h"
#include "framework/plugin/program_list.h"

namespace corvex::plugin {

// A processor-defined section of the state blob.
class StatefulProcessor {
 public:
  virtual ~StatefulProcessor() = default;
  virtual Error LoadCustomState(ByteReader& reader) = 0;
  virtual Error SaveCustomState(ByteWriter& writer) = 0;
};

// Factory programs, exposed as a program-change parameter and unit info.
class FactoryProgramProvider {
 public:
  virtual ~FactoryProgramProvider() = default;
  virtual void ApplyFactoryProgram(int32_t index) = 0;
  virtual FactoryProgramList FactoryPrograms() = 0;
};

// Called after the edit controller stored a finite value. [main thread]
class ControllerParameterProcessor {
 public:
  virtual ~ControllerParameterProcessor() = default;
  virtual void ControllerParameterChanged(uint32_t id, double normalized) = 0;
};

// Called for each applied automation change of a registered parameter.
// [audio thread]
class AutomationParameterProcessor {
 public:
  virtual ~AutomationParameterProcessor() = default;
  virtual void AutomationParameterChanged(uint32_t id, double normalized) = 0;
};

// Parameters that start unassigned: untouched at their range minimum they
// stand for none of the range's values (the processor's own default sound),
// and their first edit assigns them. For faces whose hosts know no
// "untouched" value (an LV2 port shows the unassigned state as a value of
// its own). [any thread; each call a single atomic access]
class AssignableParameterProcessor {
 public:
  virtual ~AssignableParameterProcessor() = default;
  // The parameter has an unassigned state (fixed for the processor's life).
  virtual bool HasUnassignedState(uint32_t id) = 0;
  virtual bool IsUnassigned(uint32_t id) = 0;
  // Marks the parameter edited, or not: with its value at the minimum, not
  // edited is unassigned.
  virtual void SetAssigned(uint32_t id, bool assigned) = 0;
};

// Receives a callable that tells the host the latency changed.
class LatencyChangeProcessor {
 public:
  virtual ~LatencyChangeProcessor() = default;
  virtual void SetLatencyChangeNotifier(std::function<void()> notifier) = 0;
};

struct MIDIAssignment {
  uint32_t id = 0;
  bool found = false;
};

// Maps MIDI controllers to parameters; the mapping face is offered only for these.
class MIDIControllerMapper {
 public:
  virtual ~MIDIControllerMapper() = default;
  virtual MIDIAssignment MIDIControllerAssignment(int32_t busIndex, int16_t channel, int16_t controller) = 0;
};

// Sizes the output-event storage (never less than 128).
class OutputEventCapacityProvider {
 public:
  virtual ~OutputEventCapacityProvider() = default;
  virtual int64_t OutputEventCapacity(int32_t maxBlockSize) = 0;
};

// Forwarded from setProcessing before the framework's own bookkeeping.
class ProcessingStateProcessor {
 public:
  virtual ~ProcessingStateProcessor() = default;
  virtual Error SetProcessing(bool processing) = 0;
};

// Called from terminate and from the final release until it succeeded once.
class TerminatingProcessor {
 public:
  virtual ~TerminatingProcessor() = default;
  virtual Error Terminate() = 0;
};

// One trace record per traced host call; may be called from several threads
// at once, the audio thread included.
class HostCallObserver {
 public:
  virtual ~HostCallObserver() = default;
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

class EditorContext;
class EditorView;

// Builds the plug view's editor.
class EditorProvider {
 public:
  virtual ~EditorProvider() = default;
  virtual std::unique_ptr<EditorView> CreateEditor(EditorContext& context) = 0;
};

// The editor's own state, carried by the edit controller's setState/getState.
class EditorStateProvider {
 public:
  virtual ~EditorStateProvider() = default;
  virtual Error LoadEditorState(ByteReader& reader) = 0;
  virtual Error SaveEditorState(ByteWriter& writer) = 0;
};

// The capability test: the processor itself, or null.
template <class Capability>
Capability* capability(Processor* processor) {
  return dynamic_cast<Capability*>(processor);
}

}  // namespace corvex::plugin
