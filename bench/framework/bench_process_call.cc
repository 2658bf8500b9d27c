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
#include <string>
#include <tuple>
#include <vector>

#include "figure_reporter.h"
#include "process_load.h"

namespace {

using benchload::load;

void BM_Process(benchmark::State& state, const char* path, const char* className, load what) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  benchload::instance in(path, className, n);
  if (in.audio == nullptr) {
    state.SkipWithError("could not set up the instance");
    return;
  }
  benchload::block block(n, what);
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.process(block.data.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

class shareReporter : public benchload::figureReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %6s %14s %14s %8s\n", "case", "frames", "coilwarm ns", "idle ns", "share");
    for (const char* what : {"plain", "automation", "events"}) {
      for (int n : {64, 512, 4096}) {
        const std::string suffix = std::string("/") + what + "/" + std::to_string(n);
        const double coilwarm = figure("BM_Process/coilwarm" + suffix);
        const double idle = figure("BM_Process/idle" + suffix);
        std::printf("%-12s %6d %14.1f %14.1f %7.2f%%\n", what, n, coilwarm, idle,
                    coilwarm > 0 ? 100.0 * idle / coilwarm : 0.0);
      }
    }
  }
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
  shareReporter reporter;
  return benchload::runBenchmarks(argc, argv, reporter);
}
