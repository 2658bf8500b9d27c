// Points collected past a full change array: 10^5 points in one block of a
// 1024-point array, for one registered parameter that has an entry (one
// queue), for two that alternate, and for IDs the registry does not hold
// (no entry, each point dropped). An unknown ID costs what a known one
// looked up afresh does.
//   build/release/bench/framework/bench_parameter_changes --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <cstdint>

#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/process/context.h"

namespace {

constexpr int kPoints = 100000;

enum class ids { one, alternating, unknown };

void collect(benchmark::State& state, ids which) {
  corvex::param::Registry registry;
  (void)registry.Add(corvex::param::New(1, "a").Build(), corvex::param::New(2, "b").Build());
  registry.Seal();
  auto ctx = corvex::process::NewContext(1024, &registry);
  for (auto _ : state) {
    ctx->ResetParameterChanges();
    for (int i = 0; i < 1024; ++i) ctx->AddParameterChange(1 + static_cast<uint32_t>(i & 1), 0.5, i);
    for (int i = 0; i < kPoints; ++i) {
      const uint32_t n = static_cast<uint32_t>(i);
      const uint32_t id = which == ids::one ? 1u : which == ids::alternating ? 1u + (n & 1u) : 1000u + n;
      ctx->AddParameterChange(id, 0.25, i & 1023);
    }
    benchmark::DoNotOptimize(ctx->GetParameterChanges().data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_FullArrayKnownID(benchmark::State& state) { collect(state, ids::one); }
void BM_FullArrayKnownIDsAlternating(benchmark::State& state) { collect(state, ids::alternating); }
void BM_FullArrayUnknownIDs(benchmark::State& state) { collect(state, ids::unknown); }

BENCHMARK(BM_FullArrayKnownID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullArrayKnownIDsAlternating)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullArrayUnknownIDs)->Unit(benchmark::kMillisecond);

}  // namespace
