// A 60 s stereo render through each Coilwarm edition: `corvex render` (file
// in, blocks through the plug-in, file out) against the plug-in's own cost
// for the same audio (process calls on buffers in memory), printed after the
// usual table as ns per frame and as the ratio render / plug-in from the same
// run. A ratio near 1 means the render is bounded by the plug-in; the tool's
// own cost (files, copies, the host sequence) is measured through a processor
// that does nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvex/command.h"
#include "hostlib/bundle.h"
#include "hostlib/factory.h"
#include "hostlib/process_data.h"
#include "hostlib/session.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kFrames = 60LL * kRate;
constexpr int kBlock = 512;
constexpr int kEditions = 5;

std::string gDir;  // scratch folder holding the input file

std::string inputPath() { return gDir + "/in.wav"; }

// The plug-in alone: the same 60 s, one process call per block, no files.
void BM_Plugin(benchmark::State& state) {
  const int edition = static_cast<int>(state.range(0));
  std::unique_ptr<corvex::hostlib::Bundle> bundle;
  std::vector<corvex::hostlib::ClassInfo> classes;
  std::unique_ptr<corvex::hostlib::Session> session;
  if (corvex::hostlib::Bundle::Open(COILWARM_BUNDLE, &bundle) ||
      corvex::hostlib::GetClasses(bundle->factory(), &classes) ||
      corvex::hostlib::Session::Open(bundle->factory(), classes[static_cast<size_t>(edition)].cid, &session) ||
      session->Start(kRate, kBlock)) {
    state.SkipWithError("cannot start the plug-in");
    return;
  }
  corvex::hostlib::ProcessBlock block({2}, {2}, kBlock);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kBlock; ++i) block.samples(0, 0, c)[static_cast<size_t>(i)] = 0.5f * std::sin(0.01f * i);
  }
  for (auto _ : state) {
    for (int64_t pos = 0; pos < kFrames; pos += kBlock) {
      block.data()->numSamples = static_cast<int32_t>(std::min<int64_t>(kBlock, kFrames - pos));
      if (session->Process(block.data())) state.SkipWithError("process refused");
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The whole tool: read the file, render, write the file.
void BM_Render(benchmark::State& state) {
  const std::string cls = std::to_string(state.range(0));
  std::FILE* devnull = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    // A new file each time, as when a folder is rendered into a fresh one;
    // replacing a file also frees the old one's pages, which is the file
    // system's work, not the render's.
    state.PauseTiming();
    std::filesystem::remove(gDir + "/out.wav");
    state.ResumeTiming();
    const int rc = corvex::cli::kRenderCommand.run(
        {COILWARM_BUNDLE, inputPath(), gDir + "/out.wav", "--class", cls, "--block", std::to_string(kBlock), "--quiet"},
        devnull, stderr);
    if (rc != 0) state.SkipWithError("render failed");
  }
  std::fclose(devnull);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The tool's own share: the same render through the test bundle's idle
// processor, whose process call does nothing.
void BM_ToolAlone(benchmark::State& state) {
  std::FILE* devnull = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(gDir + "/out.wav");
    state.ResumeTiming();
    const int rc = corvex::cli::kRenderCommand.run({TESTPLUG_BUNDLE, inputPath(), gDir + "/out.wav", "--class",
                                                    "Testplug Idle", "--block", std::to_string(kBlock), "--quiet"},
                                                   devnull, stderr);
    if (rc != 0) state.SkipWithError("render failed");
  }
  std::fclose(devnull);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// Five repetitions, the median of each kept: a busy machine spreads single
// runs of a few tens of milliseconds widely.
BENCHMARK(BM_ToolAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_Plugin)->DenseRange(0, kEditions - 1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_Render)->DenseRange(0, kEditions - 1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// Two clocks: the CPU time of the thread that drives the plug-in (the
// render reads and writes on threads of its own, so this is the audio
// work and what it waits for), and the wall-clock time the user waits,
// which also holds the closing sync and the rename onto OUT.
class ratioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median" || r.error_occurred) continue;
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;  // BM_Plugin/3
      const double toNs = 1e6 / static_cast<double>(kFrames);  // ms per run -> ns per frame
      const times t{r.GetAdjustedCPUTime() * toNs, r.GetAdjustedRealTime() * toNs};
      if (name.rfind("BM_ToolAlone", 0) == 0) {
        toolAlone_ = t;
        continue;
      }
      const size_t slash = name.find('/');
      if (slash == std::string::npos) continue;
      ns_[std::stoi(name.substr(slash + 1))][name.substr(0, slash)] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n60 s stereo at 48 kHz, blocks of %d (same run, medians of 5), ns per frame\n", kBlock);
    std::printf("%-8s %10s %12s %8s %12s %8s\n", "edition", "plug-in", "render cpu", "ratio", "render wall",
                "ratio");
    for (auto& [edition, ns] : ns_) {
      const times plugin = ns["BM_Plugin"], render = ns["BM_Render"];
      std::printf("%-8d %10.2f %12.2f %8.3f %12.2f %8.3f\n", edition, plugin.cpu, render.cpu,
                  plugin.cpu > 0 ? render.cpu / plugin.cpu : 0.0, render.wall,
                  plugin.wall > 0 ? render.wall / plugin.wall : 0.0);
    }
    std::printf("the tool alone (a processor that does nothing): cpu %.2f, wall %.2f\n", toolAlone_.cpu,
                toolAlone_.wall);
  }

 private:
  struct times {
    double cpu = 0;
    double wall = 0;
  };
  std::map<int, std::map<std::string, times>> ns_;
  times toolAlone_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ::unsetenv("CORVEX_TESTPLUG");  // the test bundle's default product, which has the idle processor
  char tmpl[] = "/tmp/corvex-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  gDir = tmpl;
  std::FILE* devnull = std::fopen("/dev/null", "w");
  const int rc = corvex::cli::kSignalCommand.run({inputPath(), "--seconds", "60", "--rate", std::to_string(kRate)},
                                                 devnull, stderr);
  std::fclose(devnull);
  if (rc == 0) {
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
  }
  std::filesystem::remove_all(gDir);
  benchmark::Shutdown();
  return rc;
}
