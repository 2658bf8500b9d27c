#include "vst3/bridge/reclaim.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/process_barrier.h"
#include "platform/thread_key.h"

namespace corvex::bridge {

namespace {

// A line of its own: the owner stores into it on every outermost section,
// and a neighbour's stores must not take the line away (128 bytes, as
// adjacent-line prefetching pairs lines).
constexpr size_t kLine = 128;

}  // namespace

struct alignas(kLine) ReaderSlot {
  std::atomic<uint64_t> epoch{0};  // 0: no section open
  std::atomic<bool> claimed{false};
  uint32_t depth = 0;  // open sections of the owning thread; only it touches this
};

namespace {

ReaderSlot slots[kReaderSlots];
// Changed only when a thread claims or gives back a slot: a thread that
// finds every slot taken learns it without scanning them all.
alignas(kLine) std::atomic<size_t> slotsTaken{0};
alignas(kLine) std::atomic<uint64_t> globalEpoch{1};
alignas(kLine) std::atomic<uint64_t> overflowReaders{0};

// A thread that ends gives its slot back. (A section cannot be open: the
// exit unwinds through it first.)
void releaseSlot(void* value) {
  auto* slot = static_cast<ReaderSlot*>(value);
  slot->depth = 0;
  slot->epoch.store(0, std::memory_order_release);
  slot->claimed.store(false, std::memory_order_release);
  slotsTaken.fetch_sub(1, std::memory_order_relaxed);
}

// Made on first use and deleted at unload (see thread_key.h); with it,
// whether the writers' scan may rely on a process barrier, so that entering
// a section needs no fence of its own (platform/process_barrier.h).
struct SlotKey {
  platform::ThreadKey key{releaseSlot};
  bool processBarrier = platform::EnableProcessBarrier();
};

SlotKey& slotKey() {
  static SlotKey key;
  return key;
}

// Once per thread: the first free slot, or null when every slot is held by
// a live thread or the key cannot keep it.
[[gnu::noinline]] ReaderSlot* claimSlot(platform::ThreadKey& key) {
  if (!key.usable() || slotsTaken.load(std::memory_order_relaxed) >= kReaderSlots) return nullptr;
  for (ReaderSlot& slot : slots) {
    if (slot.claimed.load(std::memory_order_relaxed)) continue;
    if (slot.claimed.exchange(true, std::memory_order_acquire)) continue;
    if (!key.set(&slot)) {
      slot.claimed.store(false, std::memory_order_release);
      return nullptr;
    }
    slotsTaken.fetch_add(1, std::memory_order_relaxed);
    return &slot;
  }
  return nullptr;
}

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

}  // namespace

// Ordering the epoch store before the section's pointer loads takes a
// full fence between them: either in the reader, which then stores
// sequentially consistently (as do the loads that follow it, and a writer's
// publication, epoch increment and slot scan: a scan that still reads 0
// here comes before the store in that one order), or, where the system has
// one, in a process barrier the scan runs first. Each reader is then past a
// full barrier at the scan: if its store came before that barrier the scan
// sees it, and if not its loads come after the barrier and see every
// replacement retired before the scan. The audio thread's every call then
// pays a plain store, not a drained store buffer.
ReadSection::ReadSection() {
  SlotKey& key = slotKey();
  auto* slot = static_cast<ReaderSlot*>(key.key.get());
  if (slot == nullptr) slot = claimSlot(key.key);
  slot_ = slot;
  if (slot == nullptr) {
    overflowReaders.fetch_add(1, std::memory_order_seq_cst);
    return;
  }
  if (slot->depth++ != 0) return;
  const uint64_t epoch = globalEpoch.load(std::memory_order_seq_cst);
  if (key.processBarrier) {
    // Release, though the barrier orders it: a scan that reads this epoch
    // then knows the thread's earlier sections are over (a plain store on
    // x86 all the same).
    slot->epoch.store(epoch, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    slot->epoch.store(epoch, std::memory_order_seq_cst);
  }
}

ReadSection::~ReadSection() {
  if (slot_ == nullptr) {
    overflowReaders.fetch_sub(1, std::memory_order_release);
  } else if (--slot_->depth == 0) {
    slot_->epoch.store(0, std::memory_order_release);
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
    // Under the lock: every item in the list was retired, and its
    // replacement published, before this barrier.
    if (slotKey().processBarrier) platform::ProcessBarrier();
    if (overflowReaders.load(std::memory_order_seq_cst) != 0) return 0;
    uint64_t oldest = UINT64_MAX;  // oldest epoch among open read sections
    for (const ReaderSlot& s : slots) {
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

size_t readerSlotsInUse() {
  size_t n = 0;
  for (const ReaderSlot& s : slots) n += s.claimed.load(std::memory_order_acquire) ? 1 : 0;
  return n;
}

}  // namespace corvex::bridge
