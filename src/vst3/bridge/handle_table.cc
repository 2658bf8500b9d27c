#include "vst3/bridge/handle_table.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "vst3/bridge/reclaim.h"

namespace corvex::bridge {

namespace {

struct Entry {
  uint64_t id;
  componentWrapper* wrapper;
  // What the table owns: one reference per registered wrapper. Only
  // writers touch it (under componentsMu); readers use `wrapper`.
  std::shared_ptr<componentWrapper> owned;
};

// Never modified once published. `index` finds an id in one or two probes
// whatever the number of instances: a process call's lookup must cost the
// same in a host running thousands of them (a binary search's dependent,
// unpredictable steps grow with the whole process's instance count).
struct ComponentTable {
  std::vector<Entry> entries;  // ascending id
  // Open addressing by id with linear probing, a power of two at least
  // twice the entries (never full); id 0 marks an empty slot.
  struct Slot {
    uint64_t id = 0;
    componentWrapper* wrapper = nullptr;
  };
  std::vector<Slot> index;

  // Fills `index` from `entries`.
  void buildIndex() {
    size_t size = 4;
    while (size < 2 * entries.size()) size *= 2;
    index.assign(size, Slot{});
    const size_t mask = size - 1;
    for (const Entry& e : entries) {
      size_t i = static_cast<size_t>(e.id) & mask;
      while (index[i].id != 0) i = (i + 1) & mask;
      index[i] = {e.id, e.wrapper};
    }
  }
  componentWrapper* find(uint64_t id) const {
    const size_t mask = index.size() - 1;
    for (size_t i = static_cast<size_t>(id) & mask;; i = (i + 1) & mask) {
      if (index[i].id == id) return index[i].wrapper;
      if (index[i].id == 0) return nullptr;
    }
  }
};

std::atomic<ComponentTable*> componentTable{nullptr};
std::mutex componentsMu;
uint64_t nextID = 1;  // guarded by componentsMu

const Entry* findEntry(const ComponentTable& table, uint64_t id) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), id,
                             [](const Entry& e, uint64_t key) { return e.id < key; });
  return it != table.entries.end() && it->id == id ? &*it : nullptr;
}

// Publishes `next` in place of the current table. componentsMu held.
// Everything that can throw happens before the exchange.
void publish(std::unique_ptr<ComponentTable> next) {
  next->buildIndex();
  ComponentTable* current = componentTable.exchange(next.release(), std::memory_order_seq_cst);
  if (current) retire([current] { delete current; });
}

struct TableCleanup {
  ~TableCleanup() { delete componentTable.exchange(nullptr); }
} cleanupAtUnload;

}  // namespace

uint64_t registerComponent(std::shared_ptr<componentWrapper> wrapper) {
  uint64_t id;
  {
    std::lock_guard lock(componentsMu);
    ComponentTable* current = componentTable.load(std::memory_order_relaxed);
    auto next = std::make_unique<ComponentTable>();
    next->entries.reserve((current ? current->entries.size() : 0) + 1);
    if (current) next->entries = current->entries;
    id = nextID++;
    wrapper->id = id;
    componentWrapper* raw = wrapper.get();
    next->entries.push_back({id, raw, std::move(wrapper)});
    publish(std::move(next));
  }
  reclaim();
  return id;
}

std::shared_ptr<componentWrapper> unregisterComponent(uint64_t id) {
  std::shared_ptr<componentWrapper> wrapper;
  {
    std::lock_guard lock(componentsMu);
    ComponentTable* current = componentTable.load(std::memory_order_relaxed);
    if (!current || id == 0) return nullptr;
    const Entry* found = findEntry(*current, id);
    if (found == nullptr) return nullptr;
    wrapper = found->owned;
    auto next = std::make_unique<ComponentTable>();
    next->entries.reserve(current->entries.size() - 1);
    for (const Entry& e : current->entries) {
      if (e.id != id) next->entries.push_back(e);
    }
    publish(std::move(next));
    // Readers that looked the id up before this point may still use the
    // wrapper: the retired table holds its reference until they are done.
  }
  return wrapper;
}

componentWrapper* getComponent(uint64_t id) {
  if (id == 0) return nullptr;
  ComponentTable* table = componentTable.load(std::memory_order_seq_cst);
  return table ? table->find(id) : nullptr;
}

uint64_t componentTableLength() {
  ComponentTable* table = componentTable.load(std::memory_order_acquire);
  return table ? table->entries.size() : 0;
}

uint64_t newestComponentID() {
  std::lock_guard lock(componentsMu);
  return nextID - 1;
}

}  // namespace corvex::bridge
