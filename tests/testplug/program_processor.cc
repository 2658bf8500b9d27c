// The test bundle's processor with three factory programs, "Clean", "Warm"
// and "Hot" (list 0, on program-change parameter 9), beside parameter 0
// "Gain", on a stereo layout. With a trace file (CORVEX_TESTPLUG_TRACE) it
// writes one line per call the tests look at:
//   "call ApplyFactoryProgram <index> gain=<gain> tid=<thread>"
//   "call AutomationParameterChanged <id> <value>"
//   "process samples=<n> program=<index> gain=<gain> tid=<thread>"
// where gain is parameter 0's normalized value at the time of the call and
// thread the kernel's id of the calling thread. ProcessAudio adds 1 to every
// output sample. Its custom state is one byte, 0x2A; CORVEX_TESTPLUG_FAULT
// set to SaveCustomState or LoadCustomState raises a fault there.
#include <atomic>
#include <cstdlib>
#include <string>

#include "base/format.h"
#include "platform/files.h"
#include "platform/thread_id.h"
#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "framework/plugin/bytes.h"
#include "framework/process/context.h"
#include "vst3/bridge/fault.h"
#include "testplug_processors.h"

namespace testplug {
namespace {

using corvex::Error;

long threadID() { return static_cast<long>(corvex::platform::CurrentThreadId()); }

class ProgramProcessor final : public corvex::plugin::Processor,
                               public corvex::plugin::FactoryProgramProvider,
                               public corvex::plugin::AutomationParameterProcessor,
                               public corvex::plugin::StatefulProcessor {
 public:
  ProgramProcessor() : buses_(corvex::bus::Stereo()) {
    if (const char* fault = std::getenv("CORVEX_TESTPLUG_FAULT")) fault_ = fault;
    const char* trace = std::getenv("CORVEX_TESTPLUG_TRACE");
    if (trace != nullptr && *trace != 0) traceFd_ = corvex::platform::OpenForAppend(trace);
    gain_ = corvex::param::New(0, "Gain").Range(0, 1).Default(0.5).Build();
    registry_.Add(gain_);
  }
  ~ProgramProcessor() override {
    corvex::platform::CloseFile(traceFd_);
  }

  corvex::plugin::FactoryProgramList FactoryPrograms() override {
    corvex::plugin::FactoryProgramList list;
    list.ID = 0;
    list.Name = "Testplug Programs";
    list.ParameterID = 9;
    list.Names = {"Clean", "Warm", "Hot"};
    list.DefaultIndex = 0;
    return list;
  }
  void ApplyFactoryProgram(int32_t index) override {
    program_.store(index);
    record(corvex::Sprintf("call ApplyFactoryProgram %d gain=%v tid=%d", index, gain_->GetNormalized(), threadID()));
  }
  void AutomationParameterChanged(uint32_t id, double normalized) override {
    record(corvex::Sprintf("call AutomationParameterChanged %d %v", id, normalized));
  }
  void ProcessAudio(corvex::process::Context& ctx) override {
    for (auto& channel : ctx.Output) {
      for (float& sample : channel) sample += 1.0f;
    }
    record(corvex::Sprintf("process samples=%d program=%d gain=%v tid=%d", ctx.NumSamples(), program_.load(),
                           gain_->GetNormalized(), threadID()));
  }

  Error SaveCustomState(corvex::plugin::ByteWriter& writer) override {
    if (fault_ == "SaveCustomState") corvex::bridge::raiseFault("testplug: fault in SaveCustomState");
    const uint8_t mark = 0x2A;
    size_t put = 0;
    return writer.Write(&mark, 1, put);
  }
  Error LoadCustomState(corvex::plugin::ByteReader& reader) override {
    if (fault_ == "LoadCustomState") corvex::bridge::raiseFault("testplug: fault in LoadCustomState");
    uint8_t mark = 0;
    return corvex::plugin::ReadFull(reader, &mark, 1);
  }

  corvex::bus::Configuration* GetBuses() override { return buses_.get(); }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  Error SetActive(bool) override { return Error(); }

 private:
  // One write per line: lines from two threads never interleave.
  void record(const std::string& line) {
    if (traceFd_ < 0) return;
    const std::string text = line + "\n";
    (void)corvex::platform::WriteAll(traceFd_, text);
  }

  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  corvex::param::ParameterPtr gain_;
  std::atomic<int32_t> program_{0};
  std::string fault_;
  int traceFd_ = -1;
};

}  // namespace

std::unique_ptr<corvex::plugin::Processor> newProgramProcessor() { return std::make_unique<ProgramProcessor>(); }

}  // namespace testplug
