// The LV2 face's cost per block against the VST 3 face's, one run, both
// through the built bundles as hosts call them: Coilwarm's Retained x86
// edition and the test bundles' idle processor (same buses and parameters, a
// ProcessAudio that does nothing, so its figure is the framework's own
// share), one stereo block of 64, 512 or 4096 frames, each
//   plain   nothing changes
//   moving  both parameters change at every block (VST 3: one point each
//           at offset 0; LV2: both control ports written before the run)
// The table after Google Benchmark's own gives each LV2 figure as a ratio
// of the VST 3 one for the same processor, block and case.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "bench/framework/figure_reporter.h"
#include "bench/framework/process_load.h"
#include "hostlib/parameter_changes.h"
#include "tests/lv2/lv2_host.h"

namespace {

void BM_Vst3(benchmark::State& state, const char* path, const char* className, bool moving) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  benchload::instance in(path, className, n);
  if (in.audio == nullptr) {
    state.SkipWithError("could not set up the VST 3 instance");
    return;
  }
  benchload::block block(n, benchload::load::plain);
  corvex::hostlib::ParameterChanges a, b;
  a.AddQueue(0).AddPoint(0, 0.3);
  a.AddQueue(1).AddPoint(0, 0.6);
  b.AddQueue(0).AddPoint(0, 0.4);
  b.AddQueue(1).AddPoint(0, 0.7);
  bool flip = false;
  for (auto _ : state) {
    if (moving) block.data.data()->inputParameterChanges = (flip = !flip) ? a.face() : b.face();
    benchmark::DoNotOptimize(in.process(block.data.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Lv2(benchmark::State& state, const char* binary, const char* uri, bool moving) {
  const auto n = static_cast<uint32_t>(state.range(0));
  corvex::testing::Lv2Module module(binary);
  corvex::testing::Lv2Features features(static_cast<int32_t>(n));
  const LV2_Descriptor* d = module.loaded() ? module.descriptor(uri) : nullptr;
  LV2_Handle h = d ? d->instantiate(d, 48000, "", features.features()) : nullptr;
  if (h == nullptr) {
    state.SkipWithError("could not set up the LV2 instance");
    return;
  }
  std::vector<float> inL(n), inR(n), outL(n), outR(n);
  for (uint32_t i = 0; i < n; ++i) {
    inL[i] = benchload::inputSample(i, 0);
    inR[i] = benchload::inputSample(i, 1);
  }
  // Coilwarm's ports 4 and 5 are DC (1-100 Hz) and damping (10-16 kHz);
  // the idle processor's are First and Second (0-1).
  const bool coilwarm = std::string(uri).find("coilwarm") != std::string::npos;
  float first = coilwarm ? 12.0f : 0.0f, second = coilwarm ? 10.0f : 0.0f;
  d->connect_port(h, 0, inL.data());
  d->connect_port(h, 1, inR.data());
  d->connect_port(h, 2, outL.data());
  d->connect_port(h, 3, outR.data());
  d->connect_port(h, 4, &first);
  d->connect_port(h, 5, &second);
  d->activate(h);
  bool flip = false;
  for (auto _ : state) {
    if (moving) {
      flip = !flip;
      first = coilwarm ? (flip ? 20.0f : 30.0f) : (flip ? 0.3f : 0.4f);
      second = coilwarm ? (flip ? 12.0f : 13.0f) : (flip ? 0.6f : 0.7f);
    }
    d->run(h, n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  d->deactivate(h);
  d->cleanup(h);
}

class ratioReporter : public benchload::figureReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-9s %-7s %6s %12s %12s %8s\n", "processor", "case", "frames", "vst3 ns", "lv2 ns", "lv2/vst3");
    for (const char* who : {"coilwarm", "idle"}) {
      for (const char* what : {"plain", "moving"}) {
        for (int n : {64, 512, 4096}) {
          const std::string suffix = std::string("/") + who + "/" + what + "/" + std::to_string(n);
          const double v = figure("BM_Vst3" + suffix), l = figure("BM_Lv2" + suffix);
          std::printf("%-9s %-7s %6d %12.1f %12.1f %8.3f\n", who, what, n, v, l, v > 0 ? l / v : 0.0);
        }
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const auto cases = {std::tuple{"coilwarm", COILWARM_BUNDLE, "Coilwarm (Retained x86)", COILWARM_LV2_BINARY,
                                 "https://www.quillmere.example/lv2/coilwarm/retained-x86"},
                      std::tuple{"idle", TESTPLUG_BUNDLE, "Testplug Idle", TESTPLUG_LV2_BINARY,
                                 "https://corvex.quillmere.example/lv2/testplug/idle"}};
  for (const auto& [who, bundle, cls, binary, uri] : cases) {
    for (const bool moving : {false, true}) {
      const std::string what = std::string("/") + who + (moving ? "/moving" : "/plain");
      benchmark::RegisterBenchmark(("BM_Vst3" + what).c_str(), BM_Vst3, bundle, cls, moving)->Arg(64)->Arg(512)->Arg(4096);
      benchmark::RegisterBenchmark(("BM_Lv2" + what).c_str(), BM_Lv2, binary, uri, moving)->Arg(64)->Arg(512)->Arg(4096);
    }
  }
  ratioReporter reporter;
  return benchload::runBenchmarks(argc, argv, reporter);
}
