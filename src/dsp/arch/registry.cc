#include "dsp/arch/registry.h"

#include <mutex>
#include <utility>

namespace corvex::dsp::arch {

constinit OpRegistry Global;

void OpRegistry::Register(std::string name, int level, int priority, ProcessBlockFn kernel) {
  std::unique_lock lock(mu_);  // released on every exit, a throwing append too
  entries_.push_back(OpEntry{std::move(name), level, priority, kernel});
  current_ = false;
}

std::vector<OpEntry> OpRegistry::Entries() const {
  std::shared_lock lock(mu_);
  return entries_;
}

std::optional<size_t> OpRegistry::choose(CpuFeatures features) const {
  const int maxLevel = MaxSIMDLevel(features);
  std::optional<size_t> chosen;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const OpEntry& e = entries_[i];
    if (e.SIMDLevel > maxLevel || e.ProcessBlock == nullptr) continue;
    if (!chosen || e.Priority > entries_[*chosen].Priority) chosen = i;
  }
  return chosen;
}

std::optional<OpEntry> OpRegistry::Lookup(CpuFeatures features) const {
  std::shared_lock lock(mu_);
  std::optional<size_t> i = choose(features);
  if (!i) return std::nullopt;
  return entries_[*i];
}

std::optional<OpEntry> OpRegistry::Best() {
  const CpuFeatures features = DetectCpuFeatures();
  {
    std::shared_lock lock(mu_);
    if (current_) {
      if (!best_) return std::nullopt;
      return entries_[*best_];
    }
  }
  std::unique_lock lock(mu_);
  if (!current_) {
    best_ = choose(features);
    current_ = true;
  }
  if (!best_) return std::nullopt;
  return entries_[*best_];
}

}  // namespace corvex::dsp::arch
