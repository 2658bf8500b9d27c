// factoryPrograms: one component's factory program list, published as a
// program-change parameter, and the hand-over of a program choice between
// the controller thread and the audio thread.
//
// A choice from setParamNormalized is applied at once while the component
// is not processing; while it is, the choice is only recorded in the
// selection word and the audio thread applies it at the start of its next
// block (applyPending). The processor's ApplyFactoryProgram therefore never
// runs on the controller thread while process may run.
//
// Selection word: bit 31 = processing (set by setProcessing before the
// component's processing flag, cleared after it); bits 0-30 = pending
// program index + 1, 0 for none. Changed only by atomic OR, AND and
// compare-and-swap; nothing here takes a lock or allocates after creation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "base/error.h"
#include "framework/param/parameter.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/program_list.h"
#include "framework/process/records.h"

namespace corvex::param {
class Registry;
}

namespace corvex::bridge {

inline constexpr uint32_t kSelectionProcessing = 0x80000000u;
inline constexpr uint32_t kSelectionPendingMask = 0x7FFFFFFFu;

class factoryPrograms {
 public:
  factoryPrograms(plugin::FactoryProgramList list, param::ParameterPtr parameter,
                  std::function<void(int32_t)> apply);
  factoryPrograms(const factoryPrograms&) = delete;
  factoryPrograms& operator=(const factoryPrograms&) = delete;

  // The validated list (the framework's own copy). [any thread]
  const plugin::FactoryProgramList& list() const { return list_; }
  param::Parameter* parameter() const { return parameter_.get(); }
  int32_t programCount() const { return static_cast<int32_t>(list_.Names.size()); }

  // The program a normalized value selects; (0, false) for NaN and
  // infinities. [any thread]
  std::pair<int32_t, bool> index(double normalized) const;

  // Calls ApplyFactoryProgram(i) and shows i in the parameter, unless the
  // parameter already shows i. [controller thread while not processing,
  // audio thread otherwise]
  void applyIndex(int32_t i);

  // The controller's choice: applied now, or left pending while processing.
  // Invalid values give ErrInvalidArgument and change nothing.
  // [controller thread]
  Error selectFromController(double normalized);

  // Hands a pending controller choice over, unless the block's own
  // automation selects a program. Call once per process call after the
  // block's changes are collected, before any is applied. [audio thread]
  void applyPending(std::span<const process::ParameterChange> changes);

  // setProcessing hooks: raise the mark before processing starts, lower it
  // after it stopped; a pending choice survives both. [main thread]
  void markProcessing() { selection_.fetch_or(kSelectionProcessing); }
  void clearProcessing() { selection_.fetch_and(kSelectionPendingMask); }
  // After a successful component setState: a pending choice is dropped.
  void dropPending() { selection_.fetch_and(kSelectionProcessing); }

  uint32_t selection() const { return selection_.load(); }

 private:
  plugin::FactoryProgramList list_;
  param::ParameterPtr parameter_;
  std::function<void(int32_t)> apply_;
  std::atomic<uint32_t> selection_{0};
};

// Validates the provider's list and registers its program-change parameter
// in `registry`. The provider's ApplyFactoryProgram is not called: the
// processor starts in DefaultIndex. [creating thread]
std::pair<std::unique_ptr<factoryPrograms>, Error> newFactoryPrograms(plugin::FactoryProgramProvider& provider,
                                                                      param::Registry* registry);

}  // namespace corvex::bridge
