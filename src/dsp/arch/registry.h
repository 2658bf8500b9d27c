// Registry of biquad block kernels.
//
// Each kernel module (generic, sse2, avx2) contributes one `ProcessBlockFn`;
// biquad::RegisterBuiltinKernels() registers them at start-up. `Global` is
// constant-initialised, so it exists (empty) before any static initialiser
// of any file runs. Every member is constant-initialisable with libc++ as
// well as libstdc++ for that reason: the lock is a StaticRWLock, and the
// entry list is made by the first Register (a std::vector default
// constructor is not constexpr in every libc++ still in use).
//
// Lookup picks, among the entries whose SIMD level the CPU supports, the one
// with the highest Priority (the earlier registration wins a tie). Best()
// answers for this machine's CPU and keeps its answer until the next
// Register clears `current`.
//
// Thread safety: every member may be called from any thread; Register takes
// the writer lock, the readers the reader lock. Nothing on the audio path
// calls into the registry.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dsp/arch/cpu_features.h"
#include "dsp/arch/static_rw_lock.h"

namespace corvex::dsp::arch {

// Same fields and order as biquad::Coefficients; kept apart so that kernel
// modules do not depend on the filter module.
struct Coefficients {
  double B0 = 0.0;
  double B1 = 0.0;
  double B2 = 0.0;
  double A1 = 0.0;
  double A2 = 0.0;
};

struct BlockState {
  double d0 = 0.0;
  double d1 = 0.0;
};

// Filters `samples` in place from state (d0, d1); returns the state after the
// last sample (the incoming state for an empty span).
using ProcessBlockFn = BlockState (*)(const Coefficients& c, double d0, double d1,
                                      std::span<double> samples);

struct OpEntry {
  std::string Name;
  int SIMDLevel = 0;  // 0 plain code, 1 SSE2, 3 AVX2
  int Priority = 0;   // higher is preferred
  ProcessBlockFn ProcessBlock = nullptr;
};

class OpRegistry {
 public:
  constexpr OpRegistry() = default;
  OpRegistry(const OpRegistry&) = delete;
  OpRegistry& operator=(const OpRegistry&) = delete;

  // Appends one entry and marks any earlier choice out of date.
  void Register(std::string name, int level, int priority, ProcessBlockFn kernel);

  // A copy of the entries in registration order.
  std::vector<OpEntry> Entries() const;

  // The preferred entry for a CPU with `features`; empty if none fits.
  std::optional<OpEntry> Lookup(CpuFeatures features) const;

  // Lookup for this machine's CPU, remembered until the next Register.
  std::optional<OpEntry> Best();

 private:
  std::optional<size_t> choose(CpuFeatures features) const;  // caller holds a lock

  mutable StaticRWLock mu_;
  std::unique_ptr<std::vector<OpEntry>> entries_;  // null until the first Register
  bool current_ = false;        // cleared by every Register
  std::optional<size_t> best_;  // valid while current_
};

// The process-wide registry.
extern constinit OpRegistry Global;

}  // namespace corvex::dsp::arch
