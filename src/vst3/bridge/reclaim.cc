#include "vst3/bridge/reclaim.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace corvex::bridge {

namespace {

constexpr int kSlots = 64;

struct alignas(64) Slot {
  std::atomic<uint64_t> epoch{0};  // 0: free
};

Slot slots[kSlots];
std::atomic<uint64_t> overflowReaders{0};
std::atomic<uint64_t> globalEpoch{1};

struct Retired {
  uint64_t epoch;
  std::function<void()> free;
};

std::mutex retiredMu;

// What is retired, and room to take it out again: retire keeps `room`'s
// capacity at least the number of items, so reclaim never allocates (it runs
// after the fault guard of its entry, and must not throw into the host).
// At unload (static destruction) no reader can exist any more: whatever is
// still retired is freed then.
struct RetiredList {
  std::vector<Retired> items;
  std::vector<std::function<void()>> room;
  ~RetiredList() {
    for (auto& r : items) r.free();
  }
};

RetiredList& retiredList() {
  static RetiredList list;
  return list;
}

// Capacity for `needed` elements, growing geometrically.
template <class T>
void growFor(std::vector<T>& v, size_t needed) {
  if (v.capacity() < needed) v.reserve(std::max(needed, 2 * v.capacity()));
}

// Start the slot scan at a place that differs between threads without
// thread-local storage: the stack address of the caller.
int firstSlot() {
  int marker = 0;
  auto addr = reinterpret_cast<uintptr_t>(&marker);
  return static_cast<int>((addr >> 12) % kSlots);
}

}  // namespace

ReadSection::ReadSection() : slot_(-1) {
  const int start = firstSlot();
  for (int k = 0; k < kSlots; ++k) {
    int i = (start + k) % kSlots;
    uint64_t expected = 0;
    uint64_t epoch = globalEpoch.load(std::memory_order_seq_cst);
    if (slots[i].epoch.compare_exchange_strong(expected, epoch, std::memory_order_seq_cst)) {
      slot_ = i;
      return;
    }
  }
  overflowReaders.fetch_add(1, std::memory_order_seq_cst);
}

ReadSection::~ReadSection() {
  if (slot_ >= 0) {
    slots[slot_].epoch.store(0, std::memory_order_release);
  } else {
    overflowReaders.fetch_sub(1, std::memory_order_release);
  }
}

void retire(std::function<void()> free) {
  std::lock_guard lock(retiredMu);
  RetiredList& list = retiredList();
  // Both reservations come first: if one throws, nothing is retired and the
  // epoch stays.
  const size_t needed = list.items.size() + 1;
  growFor(list.room, needed);
  growFor(list.items, needed);
  uint64_t epoch = globalEpoch.fetch_add(1, std::memory_order_seq_cst);
  list.items.push_back(Retired{epoch, std::move(free)});
}

size_t reclaim() noexcept {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(retiredMu);
    RetiredList& list = retiredList();
    if (list.items.empty()) return 0;
    if (overflowReaders.load(std::memory_order_seq_cst) != 0) return 0;
    uint64_t oldest = UINT64_MAX;  // oldest epoch among open read sections
    for (const Slot& s : slots) {
      uint64_t e = s.epoch.load(std::memory_order_seq_cst);
      if (e != 0 && e < oldest) oldest = e;
    }
    // Take the room along (a reclaim running meanwhile on another thread
    // finds less of it and leaves the rest for later).
    ready.swap(list.room);
    // A section that stored epoch e started after every retirement tagged
    // below e had published its replacement, so it cannot hold those objects.
    size_t kept = 0;
    for (size_t i = 0; i < list.items.size(); ++i) {
      Retired& r = list.items[i];
      if (r.epoch < oldest && ready.size() < ready.capacity()) {
        ready.push_back(std::move(r.free));  // within capacity: no allocation
      } else {
        if (kept != i) list.items[kept] = std::move(r);  // never onto itself
        ++kept;
      }
    }
    list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(kept), list.items.end());
  }
  for (auto& f : ready) f();
  const size_t freed = ready.size();
  ready.clear();
  std::lock_guard lock(retiredMu);
  RetiredList& list = retiredList();
  if (list.room.capacity() < ready.capacity()) list.room.swap(ready);
  return freed;
}

size_t pendingRetired() {
  std::lock_guard lock(retiredMu);
  return retiredList().items.size();
}

}  // namespace corvex::bridge
