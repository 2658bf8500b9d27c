// Deferred reclamation for the lock-free component handle table.
//
// Readers (every bridge entry, the audio thread's process call included)
// enter a read section, load pointers, use them, and leave; they never lock,
// allocate or free. Writers replace what readers may still hold and `retire`
// the old object instead of freeing it; a retired object is freed once no
// read section that could have seen it is still open.
//
// The scheme is epoch-based reclamation with a fixed array of reader slots:
// a reader claims a free slot with one compare-and-swap and stores the global
// epoch in it; a writer retires an object tagged with the epoch current at
// retirement (then advances the epoch) and frees it when every occupied slot
// holds a later epoch. Writers never wait for readers, so a bridge call that
// re-enters the module (a host callback that releases another instance) can
// never deadlock; unlike hazard pointers, readers protect any number of
// objects with one slot. If all slots are taken, readers fall back to an
// overflow counter, and nothing is freed while it is non-zero.
//
// Slots are claimed per read section, not per thread, so the module needs no
// thread-local storage (whose first use in a loaded module can allocate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvex::bridge {

class ReadSection {
 public:
  ReadSection();
  ~ReadSection();
  ReadSection(const ReadSection&) = delete;
  ReadSection& operator=(const ReadSection&) = delete;

 private:
  int slot_;  // -1: counted in the overflow counter
};

// Hands `free` over to run once no open read section can still reach the
// object. Called by writers; never from the audio thread's ordinary path.
// May throw std::bad_alloc, before anything is retired.
void retire(std::function<void()> free);

// Frees what can be freed now. The frees run outside any lock. Allocates
// nothing and throws nothing (it runs outside the entries' fault guards);
// the storage it needs was reserved by retire. Returns the number of objects
// freed.
size_t reclaim() noexcept;

// Objects retired but not yet freed (tests).
size_t pendingRetired();

}  // namespace corvex::bridge
