// Costs of the per-automation-point and per-sample parameter paths, in ns per
// call. log1p/expm1 alone are the yardstick for the logarithmic curve.
//   build-release/bench/param/bench_param --benchmark_min_time=0.2
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/param/smoother.h"

namespace corvex::param {
namespace {

// 1024 inputs in [0, 1], so nothing folds and branches see real data.
const std::vector<double>& inputs() {
  // Built on the first call and shared by the benchmarks after it. runOverInputs makes that call
  // before its timed loop, so the fill is never measured.
  static const std::vector<double> v = [] {
    std::vector<double> out(1024);
    // 613 is odd and so shares no factor with 1024: the products modulo 1024 hit each of 0 to 1023
    // once, in scattered order. i = 1 gives 613/1023, about 0.599; i = 2 gives 1226 - 1024 = 202,
    // about 0.197. Dividing by 1023 rather than 1024 makes 1.0 itself an input.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>((i * 613) % 1024) / 1023.0;
    return out;
  }();
  return v;
}

ParameterPtr linear() { return New(1, "Gain").Range(-24, 24).Build(); }
ParameterPtr logarithmic() { return New(2, "Freq").Range(20, 20000).Logarithmic(1000).Build(); }

// f must return a value, since its result goes to DoNotOptimize to keep the call alive. The cost
// of f's own argument scaling is part of the figure.
template <class F>
void runOverInputs(benchmark::State& state, F f) {
  const std::vector<double>& in = inputs();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(in[i]));
    // The mask wraps 1023 to 0 without a branch or division; it holds only while inputs() has
    // exactly 1024 entries.
    i = (i + 1) & 1023;
  }
}

void BM_Log1p(benchmark::State& state) {
  runOverInputs(state, [](double x) { return std::log1p(1000 * x); });
}
void BM_Expm1(benchmark::State& state) {
  // log1p(1000) is about 6.9, so this covers roughly the range that BM_Log1p produces.
  runOverInputs(state, [](double x) { return std::expm1(6.9 * x); });
}
void BM_NormalizeLinear(benchmark::State& state) {
  auto p = linear();
  // Maps 0 to -24 and 1 to 24, the ends of linear()'s range.
  runOverInputs(state, [&](double x) { return p->Normalize(x * 48 - 24); });
}
void BM_NormalizeLog(benchmark::State& state) {
  auto p = logarithmic();
  runOverInputs(state, [&](double x) { return p->Normalize(20 + x * 19980); });
}
void BM_DenormalizeLinear(benchmark::State& state) {
  auto p = linear();
  runOverInputs(state, [&](double x) { return p->Denormalize(x); });
}
void BM_DenormalizeLog(benchmark::State& state) {
  auto p = logarithmic();
  runOverInputs(state, [&](double x) { return p->Denormalize(x); });
}
void BM_SetNormalized(benchmark::State& state) {
  auto p = linear();
  runOverInputs(state, [&](double x) {
    p->SetNormalized(x);
    // A dummy result for DoNotOptimize.
    return 0;
  });
}
void BM_GetPlainLog(benchmark::State& state) {
  auto p = logarithmic();
  p->SetNormalized(0.37);
  for (auto _ : state) benchmark::DoNotOptimize(p->GetPlain());
}
void BM_RegistryGetOK(benchmark::State& state) {
  Registry r;
  std::vector<ParameterPtr> params;
  for (uint32_t id = 0; id < 8; ++id) params.push_back(New(id, "P").Build());
  (void)r.Add(params);
  uint32_t id = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.GetOK(id));
    // Cycles through IDs 0 to 7, the ones added above, so each lookup is for an added ID; change
    // the mask together with the count.
    id = (id + 1) & 7;
  }
}

// One sample of a ramp in progress (the ramp is long enough not to end).
void smootherStep(benchmark::State& state, SmoothingType type) {
  Smoother s(type, 1e9, 1.0);
  s.SetTarget(1e6);
  for (auto _ : state) benchmark::DoNotOptimize(s.Next());
}
void BM_SmootherNextLinear(benchmark::State& state) { smootherStep(state, SmoothingType::Linear); }
void BM_SmootherNextLog(benchmark::State& state) { smootherStep(state, SmoothingType::Logarithmic); }
void BM_SmootherNextIdle(benchmark::State& state) {
  // No SetTarget here, unlike smootherStep: this is the cost of Next with no ramp started.
  Smoother s(SmoothingType::Linear, 10, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(s.Next());
}
// Per block of 64; items are samples, so the rate reads as samples per second.
void BM_SmootherProcess64(benchmark::State& state) {
  Smoother s(SmoothingType::Linear, 1e9, 1.0);
  s.SetTarget(1e6);
  double block[64];
  for (auto _ : state) {
    s.Process(block, 64);
    benchmark::DoNotOptimize(block);
  }
  state.SetItemsProcessed(state.iterations() * 64);
}

BENCHMARK(BM_Log1p);
BENCHMARK(BM_Expm1);
BENCHMARK(BM_NormalizeLinear);
BENCHMARK(BM_NormalizeLog);
BENCHMARK(BM_DenormalizeLinear);
BENCHMARK(BM_DenormalizeLog);
BENCHMARK(BM_SetNormalized);
BENCHMARK(BM_GetPlainLog);
BENCHMARK(BM_RegistryGetOK);
BENCHMARK(BM_SmootherNextLinear);
BENCHMARK(BM_SmootherNextLog);
BENCHMARK(BM_SmootherNextIdle);
BENCHMARK(BM_SmootherProcess64);

}  // namespace
}  // namespace corvex::param
