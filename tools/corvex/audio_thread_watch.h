// Allocation and lock calls made while a thread is marked as inside a
// plug-in's process call. The counting functions are called by the corvex
// executable's own malloc family and pthread mutex/rwlock functions
// (audio_thread_interpose.cc), which stand in front of the C library's for
// the whole process, the loaded modules included. Other programs linking
// this library (the unit tests) have no such functions: Installed() is false
// there and nothing is counted.
//
// Invisible: locks built on raw futexes or spinning, allocation through mmap
// or sbrk directly, and anything a plug-in does on threads of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvex::cli::watch {

struct Counts {
  uint64_t allocations = 0;
  uint64_t locks = 0;        // mutexes and exclusive (write) locks
  uint64_t sharedLocks = 0;  // read locks: they wait only while a writer holds the lock
  const char* firstAllocation = nullptr;  // the name of the first call seen
  const char* firstLock = nullptr;
  const void* firstAllocationCaller = nullptr;  // the return address of that call
  const void* firstLockCaller = nullptr;
  const char* firstSharedLock = nullptr;
  const void* firstSharedLockCaller = nullptr;
  // The call stacks of the first allocation, lock and read lock (return
  // addresses, innermost first; null past the end).
  using Stack = std::array<const void*, 24>;
  Stack allocationStack{}, lockStack{}, sharedLockStack{};
};

// True when the executable's interposing functions are in front.
bool Installed();

// Marks the calling thread while it is inside a watched call. [any thread]
void Enter();
void Leave();

// What was counted since the last Reset, over all threads.
Counts Read();
void Reset();

// Called by the interposing functions. Async-signal-safe and allocation-free.
void NoteAllocation(const char* name, const void* caller);
void NoteLock(const char* name, const void* caller, bool shared);
void MarkInstalled();

// "in libfoo.so (foo::Bar())", or "in Coilwarm.so+0x1a2b3" when no symbol
// covers it (addr2line reads it), for a caller address; the module's own
// symbol table (.symtab) names hidden functions, the dynamic symbols the
// rest. Empty when unknown. Not for use inside a watched call.
std::string DescribeCaller(const void* caller);

// The first frame of `stack` outside the C and C++ runtimes and the corvex
// executable (the plug-in's own code), described as DescribeCaller does;
// `caller` when the stack has none.
std::string DescribeCulprit(const Counts::Stack& stack, const void* caller);

// Loads the unwinder, so the first stack taken inside malloc allocates
// nothing itself.
void PrimeStacks();

}  // namespace corvex::cli::watch
