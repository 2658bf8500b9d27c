#include "vst3/bridge/handle_table.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vst3/bridge/reclaim.h"

namespace corvex::bridge {

namespace {

struct ComponentTable {
  std::vector<componentWrapper*> slots;
};

std::atomic<ComponentTable*> componentTable{nullptr};
std::mutex componentsMu;
uint64_t nextID = 1;  // guarded by componentsMu

// What the table owns: one reference per registered wrapper.
std::unordered_map<uint64_t, std::shared_ptr<componentWrapper>>& owned() {
  static std::unordered_map<uint64_t, std::shared_ptr<componentWrapper>> map;
  return map;
}

// Publishes a copy of the table with the id's slot set. componentsMu held.
void storeComponent(uint64_t id, componentWrapper* wrapper) {
  ComponentTable* current = componentTable.load(std::memory_order_relaxed);
  size_t length = current ? current->slots.size() : 0;
  if (id + 1 > length) length = id + 1;
  auto* next = new ComponentTable();
  next->slots.assign(length, nullptr);
  if (current) std::copy(current->slots.begin(), current->slots.end(), next->slots.begin());
  next->slots[id] = wrapper;
  componentTable.store(next, std::memory_order_seq_cst);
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
    id = nextID++;
    wrapper->id = id;
    storeComponent(id, wrapper.get());
    owned().emplace(id, std::move(wrapper));
  }
  reclaim();
  return id;
}

std::shared_ptr<componentWrapper> unregisterComponent(uint64_t id) {
  std::shared_ptr<componentWrapper> wrapper;
  {
    std::lock_guard lock(componentsMu);
    ComponentTable* current = componentTable.load(std::memory_order_relaxed);
    if (!current || id == 0 || id >= current->slots.size()) return nullptr;
    if (current->slots[id] == nullptr) return nullptr;
    storeComponent(id, nullptr);
    auto it = owned().find(id);
    wrapper = it->second;
    // Readers that looked the id up before this point may still use the
    // wrapper: the table's own reference goes only when they are done.
    retire([held = std::move(it->second)]() mutable { held.reset(); });
    owned().erase(it);
  }
  return wrapper;
}

componentWrapper* getComponent(uint64_t id) {
  if (id == 0) return nullptr;
  ComponentTable* table = componentTable.load(std::memory_order_seq_cst);
  if (!table || id >= table->slots.size()) return nullptr;
  return table->slots[id];
}

uint64_t componentTableLength() {
  ComponentTable* table = componentTable.load(std::memory_order_acquire);
  return table ? table->slots.size() : 0;
}

}  // namespace corvex::bridge
