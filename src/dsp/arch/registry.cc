/*
 * Holds the kernel list behind one reader-writer lock and answers which kernel a CPU should use.
 * Lookup and Best share choose, which takes no lock itself. Best stores an index, but entries are
 * handed out as copies, so no caller refers to storage that a later append may move.
 */
#include "dsp/arch/registry.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace corvex::dsp::arch {

constinit OpRegistry Global;

void OpRegistry::Register(std::string name, int level, int priority, ProcessBlockFn kernel) {
  std::unique_lock lock(mu_);  // released on every exit, a throwing append too
  if (!entries_) entries_ = std::make_unique<std::vector<OpEntry>>();
  entries_->push_back(OpEntry{std::move(name), level, priority, kernel});
  current_ = false;
}

std::vector<OpEntry> OpRegistry::Entries() const {
  std::shared_lock lock(mu_);
  if (!entries_) return {};
  return *entries_;
}

std::optional<size_t> OpRegistry::choose(CpuFeatures features) const {
  if (!entries_) return std::nullopt;
  const std::vector<OpEntry>& entries = *entries_;
  const int maxLevel = MaxSIMDLevel(features);
  std::optional<size_t> chosen;
  for (size_t i = 0; i < entries.size(); ++i) {
    const OpEntry& e = entries[i];
    if (e.SIMDLevel > maxLevel || e.ProcessBlock == nullptr) continue;
    // The strict comparison keeps the earlier entry on a tie. With levels 3, 1, 0 and priorities
    // 20, 10, 0, a maxLevel of 1 chooses index 1.
    if (!chosen || e.Priority > entries[*chosen].Priority) chosen = i;
  }
  return chosen;
}

std::optional<OpEntry> OpRegistry::Lookup(CpuFeatures features) const {
  std::shared_lock lock(mu_);
  std::optional<size_t> i = choose(features);
  if (!i) return std::nullopt;
  return (*entries_)[*i];
}

std::optional<OpEntry> OpRegistry::Best() {
  const CpuFeatures features = DetectCpuFeatures();
  {
    std::shared_lock lock(mu_);
    if (current_) {
      if (!best_) return std::nullopt;
      return (*entries_)[*best_];
    }
  }
  std::unique_lock lock(mu_);
  // Another thread may have chosen or registered after the reader lock was released, so the flag
  // is tested again.
  if (!current_) {
    best_ = choose(features);
    current_ = true;
  }
  if (!best_) return std::nullopt;
  return (*entries_)[*best_];
}

}  // namespace corvex::dsp::arch
