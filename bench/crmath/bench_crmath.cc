// The correctly rounded functions against the C library's, per function, on
// the arguments the effect and the framework give them (the same 4096
// arguments for both, from tests/base/crmath/domains.h without its
// whole-range half); and the exact evaluation alone (what a call costs in
// the rare case the fast path cannot decide). The table after Google
// Benchmark's own gives the ratios, all from the same run.
//
//   BM_Crmath/<function>   BM_Libc/<function>   BM_Exact/<function>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/crmath/crmath.h"
#include "base/crmath/slow.h"
#include "tests/base/crmath/domains.h"

namespace {

using corvex::crmath::testing::Args;
using corvex::crmath::testing::ArgSource;
using corvex::crmath::testing::Function;

constexpr int kArgs = 4096;
const char* const kNames[] = {"exp", "expm1", "log", "log1p", "sin", "cos", "tan", "pow"};

std::vector<Args> domainArgs(Function f) {
  ArgSource source(99);
  std::vector<Args> v;
  while (v.size() < kArgs) {
    const Args a = source.next(f);
    const Args skip = source.next(f);  // the whole-range draw
    (void)skip;
    v.push_back(a);
  }
  return v;
}

using Unary = double (*)(double);
using Binary = double (*)(double, double);

struct Impl {
  Unary unary[7];
  Binary pow;
};

const Impl kOurs = {{corvex::crmath::exp, corvex::crmath::expm1, corvex::crmath::log, corvex::crmath::log1p,
                     corvex::crmath::sin, corvex::crmath::cos, corvex::crmath::tan},
                    corvex::crmath::pow};
const Impl kLibc = {{::exp, ::expm1, ::log, ::log1p, ::sin, ::cos, ::tan}, ::pow};
const Impl kExact = {{corvex::crmath::slow::exp, corvex::crmath::slow::expm1, corvex::crmath::slow::log,
                      corvex::crmath::slow::log1p, corvex::crmath::slow::sin, corvex::crmath::slow::cos,
                      corvex::crmath::slow::tan},
                     corvex::crmath::slow::pow};

void run(benchmark::State& state, const Impl& impl) {
  const auto f = static_cast<Function>(state.range(0));
  std::vector<Args> args = domainArgs(f);
  if (&impl == &kExact) {  // the exact path's preconditions
    for (Args& a : args) {
      if (a.x == 0 || a.x == 1) a.x = 0.5;
      if (a.y == 0) a.y = 2;
    }
  }
  double sink = 0;
  for (auto _ : state) {
    for (const Args& a : args) {
      sink += f == Function::kPow ? impl.pow(a.x, a.y) : impl.unary[static_cast<int>(f)](a.x);
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kArgs);
  state.SetLabel(kNames[state.range(0)]);
}

void BM_Crmath(benchmark::State& state) { run(state, kOurs); }
void BM_Libc(benchmark::State& state) { run(state, kLibc); }
void BM_Exact(benchmark::State& state) { run(state, kExact); }
BENCHMARK(BM_Crmath)->DenseRange(0, 7);
BENCHMARK(BM_Libc)->DenseRange(0, 7);
BENCHMARK(BM_Exact)->DenseRange(0, 7)->Iterations(3);

// ns per call from every run, then the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const double ns = r.GetAdjustedRealTime() / kArgs;
      const std::string name = r.benchmark_name();
      const std::string kind = name.substr(0, name.find('/'));
      const int f = std::stoi(name.substr(name.find('/') + 1));
      ns_[kind][f] = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-6s %10s %10s %8s %12s\n", "", "ours ns", "libc ns", "ratio", "exact ns");
    double sum = 0;
    for (int f = 0; f < 8; ++f) {
      const double ratio = ns_["BM_Crmath"][f] / ns_["BM_Libc"][f];
      sum += ratio;
      std::printf("%-6s %10.1f %10.1f %8.2f %12.0f\n", kNames[f], ns_["BM_Crmath"][f], ns_["BM_Libc"][f], ratio,
                  ns_["BM_Exact"][f]);
    }
    std::printf("mean ratio %.2f\n", sum / 8);
  }

 private:
  std::map<std::string, std::map<int, double>> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
