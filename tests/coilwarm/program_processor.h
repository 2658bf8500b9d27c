// A processor with a factory program list of the test's choosing that
// records what the framework asks of it.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"

namespace corvex::testing {

// "P0", "P1", ... (appended rather than added: g++ 12 warns falsely on
// "P" + std::to_string(i)).
inline std::string programName(int i) {
  std::string name = "P";
  name += std::to_string(i);
  return name;
}

// n programs "P0", "P1", ... on parameter `parameterID`.
inline plugin::FactoryProgramList programList(int n, int32_t defaultIndex = 0, uint32_t parameterID = 7) {
  plugin::FactoryProgramList list;
  list.ID = 3;
  list.Name = "Test Programs";
  list.ParameterID = parameterID;
  for (int i = 0; i < n; ++i) list.Names.push_back(programName(i));
  list.DefaultIndex = defaultIndex;
  return list;
}

// The overrides fall into two groups: fixed answers that let the framework run the processor
// without buses, audio or failures, and hooks whose answer or record the test controls through the
// public fields.
struct ProgramProcessor : plugin::Processor,
                          plugin::FactoryProgramProvider,
                          plugin::ControllerParameterProcessor,
                          plugin::ProcessingStateProcessor {
  // The one registered parameter has ID 0, while programList ties its list to parameter 7 by
  // default, so the list's parameter is not in the registry unless a test adds it or picks another
  // ID.
  explicit ProgramProcessor(plugin::FactoryProgramList programs) : programs(std::move(programs)) {
    (void)registry.Add(param::New(0, "Gain").Build());
  }

  bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return withRegistry ? &registry : nullptr; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool) override { return Error(); }

  plugin::FactoryProgramList FactoryPrograms() override { return programs; }
  void ApplyFactoryProgram(int32_t index) override {
    // Both vectors grow under one lock, so entry i of applied and entry i of appliedOn describe
    // the same call.
    std::lock_guard lock(mu);
    applied.push_back(index);
    appliedOn.push_back(std::this_thread::get_id());
  }
  // No lock is taken here, so a test must not read controllerChanges while another thread may
  // still be calling this.
  void ControllerParameterChanged(uint32_t id, double value) override { controllerChanges.emplace_back(id, value); }
  Error SetProcessing(bool) override { return failProcessing; }

  // Returns a copy made under the lock, so a test can poll it while another thread applies
  // programs.
  std::vector<int32_t> appliedPrograms() {
    std::lock_guard lock(mu);
    return applied;
  }

  param::Registry registry;
  bool withRegistry = true;
  plugin::FactoryProgramList programs;
  // SetProcessing returns this as it stands; until a test assigns it, it is the same default Error
  // that Initialize and SetActive return.
  Error failProcessing;
  std::mutex mu;
  std::vector<int32_t> applied;
  std::vector<std::thread::id> appliedOn;
  std::vector<std::pair<uint32_t, double>> controllerChanges;
};

}  // namespace corvex::testing
