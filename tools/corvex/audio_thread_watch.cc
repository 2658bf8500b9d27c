#include "corvex/audio_thread_watch.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace corvex::cli::watch {
namespace {

std::atomic<bool> installed{false};
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> locks{0};
std::atomic<uint64_t> sharedLocks{0};
std::atomic<const char*> firstSharedLock{nullptr};
std::atomic<const void*> firstSharedLockCaller{nullptr};
std::atomic<const char*> firstAllocation{nullptr};
std::atomic<const char*> firstLock{nullptr};
std::atomic<const void*> firstAllocationCaller{nullptr};
std::atomic<const void*> firstLockCaller{nullptr};
// Initial-exec TLS of the executable: reading it allocates nothing, so the
// allocator itself may ask.
constinit thread_local int depth = 0;

}  // namespace

bool Installed() { return installed.load(std::memory_order_relaxed); }
void MarkInstalled() { installed.store(true, std::memory_order_relaxed); }

void Enter() { ++depth; }
void Leave() { --depth; }

void NoteAllocation(const char* name, const void* caller) {
  if (depth <= 0) return;
  if (allocations.fetch_add(1, std::memory_order_relaxed) == 0) {
    firstAllocation.store(name);
    firstAllocationCaller.store(caller);
  }
}

void NoteLock(const char* name, const void* caller, bool shared) {
  if (depth <= 0) return;
  if (shared) {
    if (sharedLocks.fetch_add(1, std::memory_order_relaxed) == 0) {
      firstSharedLock.store(name);
      firstSharedLockCaller.store(caller);
    }
  } else if (locks.fetch_add(1, std::memory_order_relaxed) == 0) {
    firstLock.store(name);
    firstLockCaller.store(caller);
  }
}

Counts Read() {
  Counts c;
  c.allocations = allocations.load();
  c.locks = locks.load();
  c.sharedLocks = sharedLocks.load();
  c.firstAllocation = firstAllocation.load();
  c.firstLock = firstLock.load();
  c.firstAllocationCaller = firstAllocationCaller.load();
  c.firstLockCaller = firstLockCaller.load();
  c.firstSharedLock = firstSharedLock.load();
  c.firstSharedLockCaller = firstSharedLockCaller.load();
  return c;
}

void Reset() {
  allocations.store(0);
  locks.store(0);
  firstAllocation.store(nullptr);
  firstLock.store(nullptr);
  firstAllocationCaller.store(nullptr);
  firstLockCaller.store(nullptr);
  sharedLocks.store(0);
  firstSharedLock.store(nullptr);
  firstSharedLockCaller.store(nullptr);
}

std::string DescribeCaller(const void* caller) {
  Dl_info info{};
  if (caller == nullptr || dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return "";
  std::string file = info.dli_fname;
  file = file.substr(file.rfind('/') + 1);
  if (info.dli_sname == nullptr) {
    // A hidden symbol: the offset in the file, for addr2line.
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%zx", static_cast<size_t>(static_cast<const char*>(caller) -
                                                                      static_cast<const char*>(info.dli_fbase)));
    return "in " + file + offset;
  }
  std::string symbol = info.dli_sname;
  int status = 0;
  if (char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status)) {
    symbol = plain;
    std::free(plain);
  }
  return "in " + file + " (" + symbol + ")";
}

}  // namespace corvex::cli::watch
