// The Windows side of AudioThreadCounter: the modules link the C runtime and
// the system as DLLs, so their calls go through import tables, and each
// counter points the import entries of the test executable and of every
// loaded bundle module (*.vst3) for the C runtime's allocator and the
// system's locks, waits and wakes at counting functions here, which forward
// to the real ones. What this cannot see: a lock taken without a system
// call (winpthreads' and the C++ library's mutexes lock uncontended with an
// atomic instruction inside the module) — those are left to the Linux
// count, which sees every pthread lock of the same code.
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstring>

#include "audio_thread_counter.h"

namespace {

// Plain globals and the thread's system ID: reading them never allocates
// (a C++ thread_local may, through emulated TLS).
std::atomic<DWORD> countingThread{0};
std::atomic<long> allocationCalls{0};
std::atomic<long> lockCalls{0};
std::atomic<bool> mallocSeen{false};

bool counting() { return countingThread.load(std::memory_order_relaxed) == GetCurrentThreadId(); }
void allocation() {
  mallocSeen.store(true, std::memory_order_relaxed);
  if (counting()) allocationCalls.fetch_add(1, std::memory_order_relaxed);
}
void lock() {
  if (counting()) lockCalls.fetch_add(1, std::memory_order_relaxed);
}

template <class F>
F real(const char* dll, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), name)));
}

// One counting function per imported system call: counts, then forwards.
#define CORVEX_COUNTED(dll, kind, ret, name, params, args)                     \
  ret WINAPI counted_##name params {                                          \
    static const auto original = real<ret(WINAPI*) params>(dll, #name);       \
    kind();                                                                   \
    return original args;                                                     \
  }

void* __cdecl counted_malloc(size_t n) {
  static const auto original = real<void*(__cdecl*)(size_t)>("msvcrt.dll", "malloc");
  allocation();
  return original(n);
}
void* __cdecl counted_calloc(size_t n, size_t size) {
  static const auto original = real<void*(__cdecl*)(size_t, size_t)>("msvcrt.dll", "calloc");
  allocation();
  return original(n, size);
}
void* __cdecl counted_realloc(void* p, size_t n) {
  static const auto original = real<void*(__cdecl*)(void*, size_t)>("msvcrt.dll", "realloc");
  allocation();
  return original(p, n);
}
void __cdecl counted_free(void* p) {
  static const auto original = real<void(__cdecl*)(void*)>("msvcrt.dll", "free");
  if (p != nullptr && counting()) allocationCalls.fetch_add(1, std::memory_order_relaxed);
  original(p);
}
void* __cdecl counted__aligned_malloc(size_t n, size_t alignment) {
  static const auto original = real<void*(__cdecl*)(size_t, size_t)>("msvcrt.dll", "_aligned_malloc");
  allocation();
  return original(n, alignment);
}
void __cdecl counted__aligned_free(void* p) {
  static const auto original = real<void(__cdecl*)(void*)>("msvcrt.dll", "_aligned_free");
  if (p != nullptr && counting()) allocationCalls.fetch_add(1, std::memory_order_relaxed);
  original(p);
}

CORVEX_COUNTED("kernel32.dll", lock, void, EnterCriticalSection, (LPCRITICAL_SECTION c), (c))
CORVEX_COUNTED("kernel32.dll", lock, BOOL, TryEnterCriticalSection, (LPCRITICAL_SECTION c), (c))
CORVEX_COUNTED("kernel32.dll", lock, void, AcquireSRWLockExclusive, (PSRWLOCK l), (l))
CORVEX_COUNTED("kernel32.dll", lock, void, AcquireSRWLockShared, (PSRWLOCK l), (l))
CORVEX_COUNTED("kernel32.dll", lock, BOOLEAN, TryAcquireSRWLockExclusive, (PSRWLOCK l), (l))
CORVEX_COUNTED("kernel32.dll", lock, BOOLEAN, TryAcquireSRWLockShared, (PSRWLOCK l), (l))
CORVEX_COUNTED("kernel32.dll", lock, BOOL, SleepConditionVariableCS,
               (PCONDITION_VARIABLE v, PCRITICAL_SECTION c, DWORD ms), (v, c, ms))
CORVEX_COUNTED("kernel32.dll", lock, BOOL, SleepConditionVariableSRW,
               (PCONDITION_VARIABLE v, PSRWLOCK l, DWORD ms, ULONG f), (v, l, ms, f))
CORVEX_COUNTED("kernel32.dll", lock, void, WakeConditionVariable, (PCONDITION_VARIABLE v), (v))
CORVEX_COUNTED("kernel32.dll", lock, void, WakeAllConditionVariable, (PCONDITION_VARIABLE v), (v))
CORVEX_COUNTED("kernel32.dll", lock, DWORD, WaitForSingleObject, (HANDLE h, DWORD ms), (h, ms))
CORVEX_COUNTED("kernel32.dll", lock, DWORD, WaitForSingleObjectEx, (HANDLE h, DWORD ms, BOOL a), (h, ms, a))
CORVEX_COUNTED("kernel32.dll", lock, DWORD, WaitForMultipleObjects, (DWORD n, const HANDLE* h, BOOL all, DWORD ms),
               (n, h, all, ms))
CORVEX_COUNTED("kernel32.dll", lock, BOOL, SetEvent, (HANDLE h), (h))
CORVEX_COUNTED("kernel32.dll", lock, BOOL, ReleaseSemaphore, (HANDLE h, LONG n, LPLONG before), (h, n, before))

struct replacement {
  const char* name;
  void* function;
};
const replacement kReplacements[] = {
    {"malloc", reinterpret_cast<void*>(&counted_malloc)},
    {"calloc", reinterpret_cast<void*>(&counted_calloc)},
    {"realloc", reinterpret_cast<void*>(&counted_realloc)},
    {"free", reinterpret_cast<void*>(&counted_free)},
    {"_aligned_malloc", reinterpret_cast<void*>(&counted__aligned_malloc)},
    {"_aligned_free", reinterpret_cast<void*>(&counted__aligned_free)},
    {"EnterCriticalSection", reinterpret_cast<void*>(&counted_EnterCriticalSection)},
    {"TryEnterCriticalSection", reinterpret_cast<void*>(&counted_TryEnterCriticalSection)},
    {"AcquireSRWLockExclusive", reinterpret_cast<void*>(&counted_AcquireSRWLockExclusive)},
    {"AcquireSRWLockShared", reinterpret_cast<void*>(&counted_AcquireSRWLockShared)},
    {"TryAcquireSRWLockExclusive", reinterpret_cast<void*>(&counted_TryAcquireSRWLockExclusive)},
    {"TryAcquireSRWLockShared", reinterpret_cast<void*>(&counted_TryAcquireSRWLockShared)},
    {"SleepConditionVariableCS", reinterpret_cast<void*>(&counted_SleepConditionVariableCS)},
    {"SleepConditionVariableSRW", reinterpret_cast<void*>(&counted_SleepConditionVariableSRW)},
    {"WakeConditionVariable", reinterpret_cast<void*>(&counted_WakeConditionVariable)},
    {"WakeAllConditionVariable", reinterpret_cast<void*>(&counted_WakeAllConditionVariable)},
    {"WaitForSingleObject", reinterpret_cast<void*>(&counted_WaitForSingleObject)},
    {"WaitForSingleObjectEx", reinterpret_cast<void*>(&counted_WaitForSingleObjectEx)},
    {"WaitForMultipleObjects", reinterpret_cast<void*>(&counted_WaitForMultipleObjects)},
    {"SetEvent", reinterpret_cast<void*>(&counted_SetEvent)},
    {"ReleaseSemaphore", reinterpret_cast<void*>(&counted_ReleaseSemaphore)},
};

// Points the module's import entries of the names above at the counting
// functions (again is harmless: an entry already pointing here is left).
void patchImports(HMODULE module) {
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(
        base + (imp->OriginalFirstThunk != 0 ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (const replacement& r : kReplacements) {
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), r.name) != 0) continue;
        const auto target = reinterpret_cast<ULONGLONG>(r.function);
        if (slots->u1.Function == target) break;
        DWORD old = 0;
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
        slots->u1.Function = target;
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        break;
      }
    }
  }
}

// The executable and every bundle module loaded now.
void patchLoadedModules() {
  patchImports(GetModuleHandleW(nullptr));
  HMODULE modules[512];
  DWORD bytes = 0;
  if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return;
  for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 512; ++i) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(modules[i], path, MAX_PATH);
    if (n > 5 && _stricmp(path + n - 5, ".vst3") == 0) patchImports(modules[i]);
  }
}

}  // namespace

namespace corvex::testing {
AudioThreadCounter::AudioThreadCounter() {
  patchLoadedModules();
  allocationCalls = 0;
  lockCalls = 0;
  countingThread = GetCurrentThreadId();
}
AudioThreadCounter::~AudioThreadCounter() { countingThread = 0; }
long AudioThreadCounter::allocations() const { return allocationCalls; }
long AudioThreadCounter::locks() const { return lockCalls; }
// The allocator is seen here; system locks are counted where they are taken.
bool callsInterposed() { return mallocSeen; }
}  // namespace corvex::testing
