#include "plugin/reclaim.h"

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

// At unload (static destruction) no reader can exist any more: whatever is
// still retired is freed then.
struct RetiredList {
  std::vector<Retired> items;
  ~RetiredList() {
    for (auto& r : items) r.free();
  }
};

std::vector<Retired>& retiredList() {
  static RetiredList list;
  return list.items;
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
  uint64_t epoch = globalEpoch.fetch_add(1, std::memory_order_seq_cst);
  retiredList().push_back(Retired{epoch, std::move(free)});
}

size_t reclaim() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(retiredMu);
    auto& list = retiredList();
    if (list.empty()) return 0;
    if (overflowReaders.load(std::memory_order_seq_cst) != 0) return 0;
    uint64_t oldest = UINT64_MAX;  // oldest epoch among open read sections
    for (const Slot& s : slots) {
      uint64_t e = s.epoch.load(std::memory_order_seq_cst);
      if (e != 0 && e < oldest) oldest = e;
    }
    // A section that stored epoch e started after every retirement tagged
    // below e had published its replacement, so it cannot hold those objects.
    size_t kept = 0;
    for (auto& r : list) {
      if (r.epoch < oldest) {
        ready.push_back(std::move(r.free));
      } else {
        list[kept++] = std::move(r);
      }
    }
    list.resize(kept);
  }
  for (auto& f : ready) f();
  return ready.size();
}

size_t pendingRetired() {
  std::lock_guard lock(retiredMu);
  return retiredList().size();
}

}  // namespace corvex::bridge
