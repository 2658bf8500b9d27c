/*
 * Stores parameters under a lock while the registry is being filled, then answers lookups from
 * fixed tables without one. The map owns the parameters and a separate ID list keeps registration
 * order. Seal builds the tables and raises the flag that switches readers over to them. Lookups by
 * ID or index end in find, which picks the structure to search.
 */
#include "framework/param/registry.h"

#include <algorithm>
#include <mutex>

#include "base/format.h"
#include "framework/param/errors.h"

namespace corvex::param {

Error Registry::Add(std::initializer_list<ParameterPtr> params) {
  return addRange(params.begin(), params.end());
}

Error Registry::Add(const std::vector<ParameterPtr>& params) {
  return addRange(params.begin(), params.end());
}

void Registry::Seal() {
  std::unique_lock lock(mu_);
  if (sealed_.load(std::memory_order_relaxed)) return;
  byID_.reserve(params_.size());
  for (const auto& [id, p] : params_) byID_.push_back({id, p.get()});
  // The binary search in find needs this order, and the size test below reads the highest ID from
  // the back.
  std::sort(byID_.begin(), byID_.end(), [](const entry& a, const entry& b) { return a.id < b.id; });
  // A direct table when it costs at most a few slots per parameter.
  if (!byID_.empty() && byID_.back().id < 4 * byID_.size() + 64) {
    // With 10 parameters the limit is 4 * 10 + 64 = 104: a highest ID of 103 gives 104 slots,
    // while 104 leaves the table empty and find searches byID_.
    dense_.assign(byID_.back().id + 1, nullptr);
    for (const entry& e : byID_) dense_[e.id] = e.parameter;
  }
  // Stored last: a reader that sees the flag through Sealed() also sees the finished tables.
  sealed_.store(true, std::memory_order_release);
}

template <class F>
auto Registry::reading(F read) const {
  if (Sealed()) return read();
  std::shared_lock lock(mu_);
  return read();
}

template <class It>
Error Registry::addRange(It first, It last) {
  std::unique_lock lock(mu_);
  // Relaxed is enough because Seal sets the flag under the same lock. An empty range succeeds even
  // when sealed.
  if (first != last && sealed_.load(std::memory_order_relaxed)) {
    return Errorf("%w: %d", ErrRegistrySealed, (*first)->ID);
  }
  for (It it = first; it != last; ++it) {
    const ParameterPtr& p = *it;
    if (params_.count(p->ID) != 0) return Errorf("%w: %d", ErrDuplicateID, p->ID);
    params_.emplace(p->ID, p);
    order_.push_back(p->ID);
  }
  return Error();
}

Parameter* Registry::find(uint32_t id) const {
  if (Sealed()) {
    if (!dense_.empty()) return id < dense_.size() ? dense_[id] : nullptr;
    auto it = std::lower_bound(byID_.begin(), byID_.end(), id,
                               [](const entry& e, uint32_t key) { return e.id < key; });
    return it != byID_.end() && it->id == id ? it->parameter : nullptr;
  }
  auto it = params_.find(id);
  return it == params_.end() ? nullptr : it->second.get();
}

Parameter* Registry::Get(uint32_t id) const { return GetOK(id).first; }

std::pair<Parameter*, bool> Registry::GetOK(uint32_t id) const {
  Parameter* p = reading([&] { return find(id); });
  return {p, p != nullptr};
}

bool Registry::Has(uint32_t id) const { return GetOK(id).second; }

std::pair<double, bool> Registry::GetNormalized(uint32_t id) const {
  // The value is read after the lock is released, which works because parameters are never
  // removed.
  Parameter* p = Get(id);
  if (p == nullptr) return {0.0, false};
  return {p->GetNormalized(), true};
}

std::pair<double, bool> Registry::GetPlain(uint32_t id) const {
  Parameter* p = Get(id);
  if (p == nullptr) return {0.0, false};
  return {p->GetPlain(), true};
}

Parameter* Registry::GetByIndex(int32_t index) const {
  return reading([&]() -> Parameter* {
    if (index < 0 || index >= static_cast<int32_t>(order_.size())) return nullptr;
    return find(order_[static_cast<size_t>(index)]);
  });
}

int32_t Registry::Count() const {
  return reading([&] { return static_cast<int32_t>(order_.size()); });
}

std::vector<Parameter*> Registry::All() const {
  return reading([&] {
    std::vector<Parameter*> out;
    out.reserve(order_.size());
    // Calls find, not Get: Get could lock the shared mutex again on a thread that already holds
    // it.
    for (uint32_t id : order_) out.push_back(find(id));
    return out;
  });
}

}  // namespace corvex::param
