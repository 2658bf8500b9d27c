// Per-sample cost of the DSP building blocks, and the biquad kernels as
// ratios to `generic` measured in the same run (printed after the usual
// table; see ratioReporter).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dsp/arch/cpu_features.h"
#include "dsp/arch/registry.h"
#include "dsp/filter/biquad/kernels.h"
#include "dsp/filter/biquad/section.h"
#include "dsp/resample/downsampler.h"
#include "dsp/resample/upsampler.h"

namespace {

using namespace corvex::dsp;

std::vector<float> noiseFloat(size_t n) {
  std::vector<float> out(n);
  uint32_t s = 1u;
  for (float& v : out) {
    s = (s * 1664525u) + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(s) >> 8) * (1.0f / 8388608.0f);
  }
  return out;
}

std::vector<double> noiseDouble(size_t n) {
  const std::vector<float> f = noiseFloat(n);
  return std::vector<double>(f.begin(), f.end());
}

constexpr size_t kBlock = 512;
const biquad::Coefficients kLowPass{0.0675, 0.135, 0.0675, -1.1429805025399011,
                                    0.41280159809618877};

void perSample(benchmark::State& state, size_t samplesPerIteration) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * samplesPerIteration));
}

// One base-rate sample up to 2x and back down: the effect's oversampling step.
void BM_UpsampleDownsample(benchmark::State& state) {
  auto [up, upErr] = resample::NewAllpassUpsampler2x32(6, 0.49);
  auto [down, downErr] = resample::NewAllpassDownsampler2x32(6, 0.24);
  if (upErr || downErr) {
    state.SkipWithError("design failed");
    return;
  }
  const std::vector<float> in = noiseFloat(kBlock);
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    for (size_t i = 0; i < kBlock; ++i) {
      auto [a, b] = up->ProcessSample(in[i]);
      out[i] = down->ProcessSample(a, b);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  perSample(state, kBlock);
}
BENCHMARK(BM_UpsampleDownsample);

void BM_SectionProcessSample(benchmark::State& state) {
  biquad::Section s(kLowPass);
  const std::vector<double> in = noiseDouble(kBlock);
  std::vector<double> out(kBlock);
  for (auto _ : state) {
    for (size_t i = 0; i < kBlock; ++i) out[i] = s.ProcessSample(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  perSample(state, kBlock);
}
BENCHMARK(BM_SectionProcessSample);

void BM_Kernel(benchmark::State& state, arch::OpEntry entry) {
  const size_t n = static_cast<size_t>(state.range(0));
  const arch::Coefficients c{kLowPass.B0, kLowPass.B1, kLowPass.B2, kLowPass.A1, kLowPass.A2};
  std::vector<double> buf = noiseDouble(n);
  arch::BlockState st{};
  for (auto _ : state) {
    // Filtering in place keeps the signal bounded (a stable low-pass).
    st = entry.ProcessBlock(c, st.d0, st.d1, buf);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  perSample(state, n);
}

// After the normal output: nanoseconds per sample of every benchmark, and the
// kernels as ratios to `generic` at the same length.
class ratioReporter : public benchmark::ConsoleReporter {
 public:
  ratioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      auto items = r.counters.find("items_per_second");
      if (items != r.counters.end() && items->second.value > 0) {
        perSample_.emplace_back(name, 1e9 / items->second.value);
      }
      if (name.rfind("BM_Kernel/", 0) != 0) continue;
      // BM_Kernel/<kernel>/<length>
      size_t a = name.find('/'), b = name.find('/', a + 1);
      std::string kernel = name.substr(a + 1, b - a - 1);
      int length = std::stoi(name.substr(b + 1));
      // CPU time, as items_per_second above, so both tables agree.
      nsPerSample_[{length, kernel}] =
          r.GetAdjustedCPUTime() / static_cast<double>(length);  // time unit is ns
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s\n", "benchmark", "ns/sample");
    for (const auto& [name, ns] : perSample_) std::printf("%-28s %12.3f\n", name.c_str(), ns);
    std::printf("\nkernel ratios to generic (same run; < 1 is faster)\n");
    std::printf("%-8s %6s %12s %10s\n", "kernel", "length", "ns/sample", "ratio");
    for (const auto& [key, ns] : nsPerSample_) {
      auto generic = nsPerSample_.find({key.first, "generic"});
      double ratio = generic != nsPerSample_.end() ? ns / generic->second : 0.0;
      std::printf("%-8s %6d %12.3f %10.3f\n", key.second.c_str(), key.first, ns, ratio);
    }
  }

 private:
  std::map<std::pair<int, std::string>, double> nsPerSample_;
  std::vector<std::pair<std::string, double>> perSample_;
};

}  // namespace

int main(int argc, char** argv) {
  biquad::RegisterBuiltinKernels();
  const int maxLevel = arch::MaxSIMDLevel(arch::DetectCpuFeatures());
  for (const arch::OpEntry& e : arch::Global.Entries()) {
    if (e.SIMDLevel > maxLevel) continue;  // this CPU cannot run it
    benchmark::RegisterBenchmark(("BM_Kernel/" + e.Name).c_str(), BM_Kernel, e)
        ->Arg(64)
        ->Arg(512)
        ->Arg(4096);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratioReporter reporter;  // plain text: the table is meant to be pasted
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
