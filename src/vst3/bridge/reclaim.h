// Deferred reclamation for the lock-free component handle table.
//
// Readers (every bridge entry, the audio thread's process call included)
// enter a read section, load pointers, use them, and leave; they never lock,
// allocate or free. Writers replace what readers may still hold and `retire`
// the old object instead of freeing it; a retired object is freed once no
// read section that could have seen it is still open.
//
// The scheme is epoch-based reclamation with one reader slot per thread: a
// thread claims a slot of a fixed array on its first read section and keeps
// it until it exits; entering a read section stores the global epoch in the
// thread's own slot (one store to a cache line no other thread writes; the
// fence that orders it before the section's loads is a process barrier in
// the writers' scan where the system has one, else the store's own),
// nested sections keep the outermost epoch. A writer
// retires an object tagged with the epoch current at retirement (then
// advances the epoch) and frees it when every slot in a section holds a
// later epoch.
// Writers never wait for readers, so a bridge call that re-enters the module
// (a host callback that releases another instance) can never deadlock;
// unlike hazard pointers, readers protect any number of objects with one
// slot. A thread that finds no free slot (more live threads than slots)
// falls back to an overflow counter, and nothing is freed while it is
// non-zero.
//
// The slot is found through a thread key (platform/thread_key.h), not a C++
// thread_local: the key's exit callback gives the slot back, and the module
// deletes the key when it is unloaded, so threads that outlive the module
// run none of its code when they exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvex::bridge {

struct ReaderSlot;

// [any thread] Never locks or allocates, except that a thread's first
// section claims its slot (which may allocate once, for the thread key's
// value, on systems with many keys in use).
class ReadSection {
 public:
  ReadSection();
  ~ReadSection();
  ReadSection(const ReadSection&) = delete;
  ReadSection& operator=(const ReadSection&) = delete;

 private:
  ReaderSlot* slot_;  // null: counted in the overflow counter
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

// Reader slots held by threads (tests), and how many there are.
size_t readerSlotsInUse();
inline constexpr size_t kReaderSlots = 256;

}  // namespace corvex::bridge
