/*
 * Provides a processor that does nothing and one whose behaviour is scripted by environment
 * variables. The scripted one copies its settings in the constructor, and its overrides then pass
 * their operation's name to step() or act(), which compare it with those settings to raise a
 * fault, call the notifier or return an error. Trace lines go through record(), which does nothing
 * while no trace file is open.
 */
#include "testplug_processors.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "base/format.h"
#include "platform/files.h"
#include "framework/bus/configuration.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/capabilities.h"
#include "framework/process/context.h"
#include "vst3/bridge/fault.h"

namespace testplug {

using corvex::Error;
using corvex::plugin::Processor;

namespace {

// Unset and empty variables look the same to callers. The result is a copy, so later changes to
// the environment do not reach it.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Returns null for both buses and parameters, so a caller has to check these pointers before use.
// ProcessAudio leaves the output buffers as they were.
class PlainProcessor final : public Processor {
 public:
  corvex::bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  corvex::param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return Error(); }
  void ProcessAudio(corvex::process::Context&) override {}
  Error SetActive(bool) override { return Error(); }
};

// An empty or unknown name falls through to stereo, while "none" gives a null configuration that
// GetBuses passes on as it is.
std::unique_ptr<corvex::bus::Configuration> layout(const std::string& name) {
  using corvex::bus::Direction;
  using corvex::bus::Type;
  auto c = std::make_unique<corvex::bus::Configuration>();
  if (name == "none") return nullptr;
  if (name == "mono") {
    c->AddAudioBus(Direction::kInput, 1, "Mono In").AddAudioBus(Direction::kOutput, 1, "Mono Out");
  } else if (name == "sidechain") {
    c->AddAudioBus(Direction::kInput, 2, "Main In")
        .AddAudioBus(Direction::kOutput, 2, "Main Out")
        .AddAudioBus(Direction::kInput, 1, "Sidechain", Type::kAux, false);
  } else if (name == "events") {
    c->AddAudioBus(Direction::kInput, 2, "Stereo In")
        .AddAudioBus(Direction::kOutput, 2, "Stereo Out")
        .AddEventBus(Direction::kInput, 16, "Notes In")
        .AddEventBus(Direction::kOutput, 16, "Notes Out");
  } else if (name == "long-name") {
    std::string longName;
    // That makes 400 bytes of UTF-8 but 200 UTF-16 units, more than the 128 units of a VST3
    // String128.
    for (int i = 0; i < 200; ++i) longName += "\xC3\xA9";  // 200 characters, one unit each
    c->AddAudioBus(Direction::kInput, 2, longName).AddAudioBus(Direction::kOutput, 2, "Out");
  } else if (name == "surrogate-name") {
    // The last character takes two UTF-16 units, so the name has 126 + 2 = 128. A String128 keeps
    // 127 beside its terminator, and a plain cut there would split the surrogate pair.
    c->AddAudioBus(Direction::kInput, 2, std::string(126, 'a') + "\xF0\x9F\x8E\xB8")
        .AddAudioBus(Direction::kOutput, 2, "Out");
  } else {
    return corvex::bus::Stereo();
  }
  return c;
}

class ScriptedProcessor : public Processor,
                          public corvex::plugin::HostCallObserver,
                          public corvex::plugin::AutomationParameterProcessor,
                          public corvex::plugin::TerminatingProcessor,
                          public corvex::plugin::LatencyChangeProcessor,
                          public corvex::plugin::ProcessingStateProcessor {
 public:
  ScriptedProcessor()
      : fault_(env("CORVEX_TESTPLUG_FAULT")),
        fail_(env("CORVEX_TESTPLUG_FAIL")),
        notify_(env("CORVEX_TESTPLUG_NOTIFY")),
        latency_(std::atoi(env("CORVEX_TESTPLUG_LATENCY").c_str())),
        echo_(!env("CORVEX_TESTPLUG_ECHO").empty()),
        buses_(layout(env("CORVEX_TESTPLUG_LAYOUT"))) {
    std::string trace = env("CORVEX_TESTPLUG_TRACE");
    // traceFd_ stays at -1 without a trace file, and the methods below test for a negative value
    // before they format anything costly.
    if (!trace.empty()) traceFd_ = corvex::platform::OpenForAppend(trace.c_str());
    auto gain = corvex::param::New(0, "Gain").ShortName("Gain").Range(0, 1).Default(0.5).Build();
    registry_.Add(gain);
    // Reads one decimal ID per turn and steps over a comma after it: "1,5" adds 1, then 5. The
    // loop ends at the end of the string or where strtoul finds no digits, so IDs before a bad
    // entry are still added.
    for (const char* ids = std::getenv("CORVEX_TESTPLUG_PARAMS"); ids != nullptr && *ids != '\0';) {
      char* end = nullptr;
      const unsigned long id = std::strtoul(ids, &end, 10);
      if (end == ids) break;
      registry_.Add(corvex::param::New(static_cast<uint32_t>(id), corvex::Sprintf("P%d", id)).Build());
      ids = *end == ',' ? end + 1 : end;
    }
    seen_.reserve(256);  // so an echoing block allocates nothing
  }
  ~ScriptedProcessor() override {
    // Must come before the file is closed, or the line would be lost.
    record("call ~Processor");
    corvex::platform::CloseFile(traceFd_);
  }

  corvex::bus::Configuration* GetBuses() override {
    // The getters have the fault hook but write no "call" line of their own.
    step("GetBuses");
    return buses_.get();
  }
  int32_t GetLatencySamples() override {
    step("GetLatencySamples");
    return latency_;
  }
  corvex::param::Registry* GetParameters() override { return &registry_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double rate, int32_t maxBlock) override {
    return act("Initialize", corvex::Sprintf(" %v %d", rate, maxBlock));
  }
  // Adds 1 to every output sample (so a test sees each sample processed
  // exactly once), echoes the input events when asked, and records what it
  // was given. Without a trace file and echo it allocates nothing.
  void ProcessAudio(corvex::process::Context& ctx) override {
    step("ProcessAudio");
    for (auto& channel : ctx.Output) {
      // The 1 is added to what the output buffer already holds; ctx.Input is not read here.
      for (float& sample : channel) sample += 1.0f;
    }
    if (traceFd_ < 0 && !echo_) return;
    // clear() keeps the capacity reserved in the constructor, so no allocation follows until a
    // block brings more than 256 events.
    seen_.clear();
    ctx.AppendInputEvents(seen_);
    if (echo_) {
      for (const auto& e : seen_) ctx.AddOutputEvent(e);
    }
    if (traceFd_ < 0) return;
    std::string events;
    for (const auto& e : seen_) {
      if (!events.empty()) events += ' ';
      events += e.String();
    }
    std::string buses;
    // Without bus information the field stays empty. A sidechain block with channels on both
    // inputs would read "2,1,/2,".
    if (ctx.Buses) {
      for (const auto& b : ctx.Buses->InputBuses) buses += corvex::Sprintf("%d,", static_cast<int>(b.Channels.size()));
      buses += "/";
      for (const auto& b : ctx.Buses->OutputBuses) buses += corvex::Sprintf("%d,", static_cast<int>(b.Channels.size()));
    }
    const auto& t = ctx.Transport;
    // Parameter 0 is read for this line alone and does not change the sound.
    record(corvex::Sprintf("process samples=%d in=%d out=%d buses=%s time=%d cont=%d music=%v gain=%v events=[%s]",
                           ctx.NumSamples(), static_cast<int>(ctx.Input.size()), static_cast<int>(ctx.Output.size()),
                           buses, t.ProjectTimeSamples, t.ContinuousTimeSamples, t.ProjectTimeMusic,
                           registry_.Get(0)->GetNormalized(), events));
  }
  void AutomationParameterChanged(uint32_t id, double normalized) override {
    // The check comes before Sprintf, since record() would drop the line only after it had been
    // formatted.
    if (traceFd_ >= 0) record(corvex::Sprintf("call AutomationParameterChanged %d %v", id, normalized));
  }
  // The leading space separates the argument from the name, as act() joins the two directly.
  Error SetActive(bool active) override { return act("SetActive", active ? " 1" : " 0"); }
  Error Terminate() override { return act("Terminate", ""); }
  Error SetProcessing(bool on) override { return act("SetProcessing", on ? " 1" : " 0"); }
  void SetLatencyChangeNotifier(std::function<void()> notifier) override {
    record("call SetLatencyChangeNotifier");
    // Until this is set the notifier is empty, and act() skips the call. A later notifier replaces
    // the earlier one.
    notifier_ = std::move(notifier);
  }
  void ObserveHostCall(const corvex::plugin::HostCall& call) override {
    if (traceFd_ < 0) return;  // formatting allocates; the process path must not without a trace
    record(corvex::Sprintf("host %s %d %d %d %v", call.Method, call.Int[0], call.Int[1], call.Int[2], call.Float));
  }

 private:
  // One write per line: records from several threads never interleave.
  void record(const std::string& line) {
    if (traceFd_ < 0) return;
    std::string text = line + "\n";
    (void)corvex::platform::WriteAll(traceFd_, text);
  }
  // The match is exact, and an empty setting matches no operation. "CreateProcessor" never gets
  // here: newScriptedProcessor checks it before an object exists.
  void step(const char* op) {
    if (fault_ == op) corvex::bridge::raiseFault(std::string("testplug: fault in ") + op);
  }
  // The order matters. The call is recorded first, so the trace shows it even when it faults; the
  // notifier runs before the error return, so one operation can both announce a latency change and
  // fail.
  Error act(const char* op, const std::string& args) {
    record(std::string("call ") + op + args);
    step(op);
    if (notify_ == op && notifier_) notifier_();  // "the latency changed"
    if (fail_ == op) return Error::New(std::string("testplug: ") + op + " refused");
    return Error();
  }

  std::string fault_, fail_, notify_;
  int32_t latency_;
  bool echo_;  // ProcessAudio queues every input event as an output event
  std::vector<corvex::midi::Event> seen_;
  std::unique_ptr<corvex::bus::Configuration> buses_;
  corvex::param::Registry registry_;
  std::function<void()> notifier_;
  int traceFd_ = -1;
};

}  // namespace

std::unique_ptr<Processor> newPlainProcessor() { return std::make_unique<PlainProcessor>(); }

std::unique_ptr<Processor> newScriptedProcessor() {
  // Checked before construction, so no trace file has been opened and no "call ~Processor" line is
  // written when this fires.
  if (env("CORVEX_TESTPLUG_FAULT") == "CreateProcessor") corvex::bridge::raiseFault("testplug: fault in CreateProcessor");
  return std::make_unique<ScriptedProcessor>();
}

}  // namespace testplug
