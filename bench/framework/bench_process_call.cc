// The framework's share of a process call, through the built bundles the
// way a host calls them: one stereo block of 64, 512 or 4096 frames
// through Coilwarm's Retained x86 edition (the cheapest edition with two
// automatable parameters) and through the test bundle's idle processor
// (same buses and parameters, a ProcessAudio that does nothing), each
//   plain       no automation, no events
//   automation  16 points on 2 parameters
//   events      8 note events (Coilwarm has no note input: they are
//               offered and not read)
// The table after Google Benchmark's own gives the idle processor's cost
// as a share of Coilwarm's for the same block and case, from one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/bundle.h"
#include "hostlib/event_list.h"
#include "hostlib/factory.h"
#include "hostlib/parameter_changes.h"
#include "hostlib/process_data.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/iids.h"

namespace {

using namespace vst3;
using corvex::hostlib::Bundle;

enum class load { plain, automation, events };

struct instance {
  std::unique_ptr<Bundle> bundle;
  void* component = nullptr;
  IAudioProcessor* audio = nullptr;

  instance(const char* path, const char* className, int32_t block) {
    if (Bundle::Open(path, &bundle)) return;
    std::vector<corvex::hostlib::ClassInfo> classes;
    if (corvex::hostlib::GetClasses(bundle->factory(), &classes)) return;
    for (const auto& c : classes) {
      if (c.name != className) continue;
      IPluginFactory* f = bundle->factory();
      f->vtbl->createInstance(f, reinterpret_cast<const char*>(c.cid.bytes),
                              reinterpret_cast<const char*>(kIComponentIID.bytes), &component);
    }
    if (component == nullptr) return;
    void* p = nullptr;
    queryInterface(component, kIAudioProcessorIID, &p);
    audio = static_cast<IAudioProcessor*>(p);
    auto* c = static_cast<IComponent*>(component);
    ProcessSetup setup{kRealtime, kSample32, block, 48000.0};
    c->vtbl->initialize(component, nullptr);
    audio->vtbl->setupProcessing(audio, &setup);
    c->vtbl->setActive(component, 1);
    audio->vtbl->setProcessing(audio, 1);
  }
  ~instance() {
    if (component == nullptr) return;
    auto* c = static_cast<IComponent*>(component);
    audio->vtbl->setProcessing(audio, 0);
    c->vtbl->setActive(component, 0);
    c->vtbl->terminate(component);
    release(audio);
    release(component);
  }
};

void BM_Process(benchmark::State& state, const char* path, const char* className, load what) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  instance in(path, className, n);
  if (in.audio == nullptr) {
    state.SkipWithError("could not set up the instance");
    return;
  }
  corvex::hostlib::ProcessBlock block({2}, {2}, n);
  for (int c = 0; c < 2; ++c) {
    auto& s = block.samples(0, 0, c);
    for (int32_t i = 0; i < n; ++i) s[i] = 0.25f * static_cast<float>((i * (7 + c)) % 23) / 23.0f;
  }
  corvex::hostlib::ParameterChanges changes;
  corvex::hostlib::EventList events;
  if (what == load::automation) {
    for (uint32_t id = 0; id < 2; ++id) {
      auto& q = changes.AddQueue(id);
      for (int k = 0; k < 8; ++k) q.AddPoint((n * k) / 8 + static_cast<int32_t>(id), 0.1 * k + 0.05 * id);
    }
    block.data()->inputParameterChanges = changes.face();
  } else if (what == load::events) {
    for (int k = 0; k < 4; ++k) {
      events.AddNoteOn((n * k) / 4, 0, static_cast<int16_t>(60 + k), 0.8f);
      events.AddNoteOff((n * k) / 4 + n / 8, 0, static_cast<int16_t>(60 + k), 0.0f);
    }
    block.data()->inputEvents = events.face();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.audio->vtbl->process(in.audio, block.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

class shareReporter : public benchmark::ConsoleReporter {
 public:
  shareReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    // One figure per benchmark: the median with --benchmark_repetitions,
    // else the single run.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !ns_.count(r.run_name.str())) {
        ns_[r.run_name.str()] = r.GetAdjustedCPUTime();
      } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ns_[r.run_name.str()] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %6s %14s %14s %8s\n", "case", "frames", "coilwarm ns", "idle ns", "share");
    for (const char* what : {"plain", "automation", "events"}) {
      for (int n : {64, 512, 4096}) {
        const std::string suffix = std::string("/") + what + "/" + std::to_string(n);
        const double coilwarm = ns_["BM_Process/coilwarm" + suffix];
        const double idle = ns_["BM_Process/idle" + suffix];
        std::printf("%-12s %6d %14.1f %14.1f %7.2f%%\n", what, n, coilwarm, idle,
                    coilwarm > 0 ? 100.0 * idle / coilwarm : 0.0);
      }
    }
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  const struct {
    load what;
    const char* name;
  } loads[] = {{load::plain, "plain"}, {load::automation, "automation"}, {load::events, "events"}};
  for (const auto& l : loads) {
    for (const auto& [who, path, cls] :
         {std::tuple{"coilwarm", COILWARM_BUNDLE, "Coilwarm (Retained x86)"},
          std::tuple{"idle", TESTPLUG_BUNDLE, "Testplug Idle"}}) {
      const std::string name = std::string("BM_Process/") + who + "/" + l.name;
      benchmark::RegisterBenchmark(name.c_str(), BM_Process, path, cls, l.what)
          ->Arg(64)
          ->Arg(512)
          ->Arg(4096);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  shareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
