// Cost of Coilwarm's engine per stereo frame, over 512-frame blocks at
// 48 kHz: every edition, every block path, for a signal, for silence from a
// fresh engine and for the quiet tail long after a signal ended; and each
// mode's arithmetic floor. The table after Google Benchmark's own gives
// nanoseconds per frame and ratios, all from the same run.
//
//   BM_Engine/<edition>/<path>/<input>
//     path   scalar | twolane | scheduled
//     input  signal | silence | quiet (the settled steady state, as the
//            processor runs it) | quiet-unsettled (the same engine never
//            settled: what the quiet tail costs on subnormal numbers)
//   BM_Floor/<mode>: the scheduled path's operations for eight independent
//     engines interleaved frame by frame, per engine-frame: the cost with
//     no dependency chain to wait for.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/coilwarm/signals.h"
#include "transformer.h"
#include "two_lane_chains.h"

namespace {

using namespace coilwarm;
using coilwarm::testing::stereo;

constexpr size_t kBlock = 512;
constexpr double kRate = 48000.0;
const char* const kEditionNames[5] = {"oct2011x86", "oct2011x64", "retainedx86", "retainedx64",
                                      "isolating"};

enum class path { scalar, twoLane, scheduled };
enum class input { signal, silence, quiet, quietUnsettled };

std::unique_ptr<transformer> engine(int edition) {
  auto [e, err] = newTransformer(kRate, editions[edition]);
  if (err) return nullptr;
  e->configure(true, 12.0, 12000.0);
  return std::move(e);
}

void runBlock(transformer& t, path p, const float* l, const float* r, float* ol, float* orr) {
  switch (p) {
    case path::scalar: t.processScalar(l, r, ol, orr, kBlock); break;
    case path::twoLane: t.processTwoLane(l, r, ol, orr, kBlock); break;
    case path::scheduled: t.processScheduled(l, r, ol, orr, kBlock); break;
  }
}

void BM_Engine(benchmark::State& state, int edition, path p, input in) {
  auto t = engine(edition);
  if (!t) {
    state.SkipWithError("engine");
    return;
  }
  const stereo noise = coilwarm::testing::noise(kBlock * 64);
  stereo zeros = coilwarm::testing::silence(kBlock);
  std::vector<float> ol(kBlock), orr(kBlock);
  const bool quiet = in == input::quiet || in == input::quietUnsettled;
  if (quiet) {
    // A signal, then 12 s of silence: long past the point where modeX86's
    // memories have decayed into the subnormal range.
    for (size_t b = 0; b < noise.size(); b += kBlock) {
      t->processScalar(noise.left.data() + b, noise.right.data() + b, ol.data(), orr.data(), kBlock);
    }
    for (size_t b = 0; b < static_cast<size_t>(12 * kRate); b += kBlock) {
      t->processScalar(zeros.left.data(), zeros.right.data(), ol.data(), orr.data(), kBlock);
    }
  }
  size_t block = 0;
  for (auto _ : state) {
    const float* l = zeros.left.data();
    const float* r = zeros.right.data();
    if (in == input::signal) {
      l = noise.left.data() + (block % 64) * kBlock;
      r = noise.right.data() + (block % 64) * kBlock;
    }
    runBlock(*t, p, l, r, ol.data(), orr.data());
    if (in != input::quietUnsettled) t->settleQuietState();
    benchmark::DoNotOptimize(ol.data());
    benchmark::ClobberMemory();
    ++block;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

// kEngines chains of one mode, each frame run through all of them before
// the next: the same operations as the two-lane path, with kEngines
// independent chains for the processor to overlap.
template <typename Chain, size_t kEngines>
void processInterleaved(std::vector<std::unique_ptr<transformer>>& engines, const float* inL,
                        const float* inR, float* outL, float* outR, size_t n) {
  using namespace coilwarm::two_lane;
  std::vector<Chain> chains;
  for (auto& e : engines) chains.emplace_back(*e);
  for (size_t i = 0; i < n; ++i) {
    const carry x{crossFeed(inL, inR, i)};
    for (size_t k = 0; k < kEngines; ++k) store(outL + k * n, outR + k * n, i, runFrame(chains[k], x).v[0]);
  }
  for (size_t k = 0; k < kEngines; ++k) chains[k].store(*engines[k]);
}

void BM_Floor(benchmark::State& state, int edition) {
  constexpr size_t kEngines = 8;
  std::vector<std::unique_ptr<transformer>> engines;
  for (size_t k = 0; k < kEngines; ++k) engines.push_back(engine(edition));
  const stereo noise = coilwarm::testing::noise(kBlock);
  std::vector<float> ol(kBlock * kEngines), orr(kBlock * kEngines);
  for (auto _ : state) {
    coilwarm::two_lane::forModeChain(editions[edition].mode, [&](auto chain) {
      processInterleaved<typename decltype(chain)::type, kEngines>(engines, noise.left.data(), noise.right.data(),
                                                                   ol.data(), orr.data(), kBlock);
    });
    benchmark::DoNotOptimize(ol.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBlock * kEngines));
}

// After the normal output: ns per stereo frame of every benchmark, each
// path as a ratio to the scalar path of the same edition and input, and
// each result as a ratio to its mode's floor.
class ratioReporter : public benchmark::ConsoleReporter {
 public:
  ratioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      auto items = r.counters.find("items_per_second");
      if (items == r.counters.end() || items->second.value <= 0) continue;
      ns_[r.benchmark_name()] = 1e9 / items->second.value;
      order_.push_back(r.benchmark_name());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-48s %10s %12s %10s\n", "benchmark", "ns/frame", "vs scalar", "vs floor");
    for (const std::string& name : order_) {
      const double ns = ns_[name];
      std::string scalar = name, floor;
      // BM_Engine/<edition>/<path>/<input>
      size_t a = name.find('/'), b = name.find('/', a + 1), c = name.find('/', b + 1);
      double vsScalar = 0, vsFloor = 0;
      if (name.rfind("BM_Engine/", 0) == 0 && c != std::string::npos) {
        const std::string edition = name.substr(a + 1, b - a - 1);
        scalar = name.substr(0, b + 1) + "scalar" + name.substr(c);
        floor = "BM_Floor/" + edition;
        if (ns_.count(scalar)) vsScalar = ns / ns_[scalar];
        if (ns_.count(floor)) vsFloor = ns / ns_[floor];
      }
      std::printf("%-48s %10.2f %12.3f %10.2f\n", name.c_str(), ns, vsScalar, vsFloor);
    }
  }

 private:
  std::map<std::string, double> ns_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  const struct {
    path p;
    const char* name;
  } paths[] = {{path::scalar, "scalar"}, {path::twoLane, "twolane"}, {path::scheduled, "scheduled"}};
  const struct {
    input in;
    const char* name;
  } inputs[] = {{input::signal, "signal"},
                {input::silence, "silence"},
                {input::quiet, "quiet"},
                {input::quietUnsettled, "quiet-unsettled"}};
  for (int e = 0; e < 5; ++e) {
    for (const auto& p : paths) {
      for (const auto& in : inputs) {
        const std::string name =
            std::string("BM_Engine/") + kEditionNames[e] + "/" + p.name + "/" + in.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Engine, e, p.p, in.in);
      }
    }
    const std::string floor = std::string("BM_Floor/") + kEditionNames[e];
    benchmark::RegisterBenchmark(floor.c_str(), BM_Floor, e);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
