/*
 * Counts allocation and lock calls made by threads between Enter and Leave, and later turns the
 * recorded addresses into readable names. A thread-local depth decides whether a Note call counts,
 * while the counters are shared by all threads. The first call of each kind since Reset also
 * leaves its name, caller and stack. The counting half runs inside malloc itself, so it sticks to
 * atomics and backtrace; the describing half builds strings and maps files, so it belongs outside
 * watched calls.
 */
#include "corvex/audio_thread_watch.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvex::cli::watch {
namespace {

// Constant-initialized, so a static constructor in another source file can set it without a later
// initialization clearing it.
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

// Plain arrays, not atomics: the thread that moves a counter from 0 to 1 fills the matching one.
// Read and Reset therefore belong at a time when no watched call is running.
Counts::Stack allocationStack{}, lockStack{}, sharedLockStack{};

// Room for the 24 kept frames plus the two skipped: if backtrace returns 10, frames 2 to 9 land in
// slots 0 to 7 and the rest stay null, which marks the end.
void take(Counts::Stack* into) {
  void* frames[26];
  const int n = backtrace(frames, 26);
  into->fill(nullptr);
  // Past this function and the one noting the call.
  for (int i = 2; i < n && i - 2 < static_cast<int>(into->size()); ++i) (*into)[static_cast<size_t>(i - 2)] = frames[i];
}

}  // namespace

// The frames are thrown away; only the side effect of a first backtrace call is wanted.
void PrimeStacks() {
  void* frames[4];
  backtrace(frames, 4);
}

bool Installed() { return installed.load(std::memory_order_relaxed); }
void MarkInstalled() { installed.store(true, std::memory_order_relaxed); }

// A depth rather than a flag, so watched calls may nest. Each Enter needs its Leave on the same
// thread: one Leave too many makes the depth -1, and the next Enter only brings it to 0, which
// counts nothing.
void Enter() { ++depth; }
void Leave() { --depth; }

void NoteAllocation(const char* name, const void* caller) {
  if (depth <= 0) return;
  // fetch_add returns the old value, so just one thread sees 0 and records the details. Counting
  // before take() also means that an allocation made while the stack is taken finds a nonzero
  // count and does not start another.
  if (allocations.fetch_add(1, std::memory_order_relaxed) == 0) {
    firstAllocation.store(name);
    firstAllocationCaller.store(caller);
    take(&allocationStack);
  }
}

void NoteLock(const char* name, const void* caller, bool shared) {
  if (depth <= 0) return;
  if (shared) {
    if (sharedLocks.fetch_add(1, std::memory_order_relaxed) == 0) {
      firstSharedLock.store(name);
      firstSharedLockCaller.store(caller);
      take(&sharedLockStack);
    }
  } else if (locks.fetch_add(1, std::memory_order_relaxed) == 0) {
    firstLock.store(name);
    firstLockCaller.store(caller);
    take(&lockStack);
  }
}

// Each value is loaded on its own, so this is not one atomic snapshot.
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
  c.allocationStack = allocationStack;
  c.lockStack = lockStack;
  c.sharedLockStack = sharedLockStack;
  return c;
}

// Zeroing the counters is what lets the next call be recorded as a first one again. The installed
// flag and the threads' depths are kept.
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
  allocationStack.fill(nullptr);
  lockStack.fill(nullptr);
  sharedLockStack.fill(nullptr);
}

namespace {

// The function of the file `path` whose symbol covers `offset` (an address
// relative to the module's base), from .symtab, else from .dynsym; empty
// when none does.
std::string symbolInFile(const std::string& path, uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st{};
  std::string found;
  // The file must hold at least a full ELF header before its fields are read.
  if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= sizeof(Elf64_Ehdr)) {
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      const auto* base = static_cast<const unsigned char*>(map);
      const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(base);
      const bool elf64 = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64;
      // The section table has to end within the file: 30 headers of 64 bytes at offset 1000 end at
      // 2920.
      if (elf64 && eh->e_shoff > 0 && eh->e_shoff + static_cast<uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr) <= size) {
        const auto* sh = reinterpret_cast<const Elf64_Shdr*>(base + eh->e_shoff);
        // .dynsym is tried only when .symtab is absent, as in a stripped file, or has no match.
        for (uint32_t kind : {static_cast<uint32_t>(SHT_SYMTAB), static_cast<uint32_t>(SHT_DYNSYM)}) {
          for (int i = 0; i < eh->e_shnum && found.empty(); ++i) {
            // A symbol table's sh_link is the index of the section holding its names.
            if (sh[i].sh_type != kind || sh[i].sh_link >= eh->e_shnum || sh[i].sh_entsize != sizeof(Elf64_Sym)) continue;
            const Elf64_Shdr& strings = sh[sh[i].sh_link];
            if (sh[i].sh_offset + sh[i].sh_size > size || strings.sh_offset + strings.sh_size > size) continue;
            const auto* syms = reinterpret_cast<const Elf64_Sym*>(base + sh[i].sh_offset);
            const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
            for (size_t k = 0; k < count; ++k) {
              const Elf64_Sym& sym = syms[k];
              // A value of 0 marks a function imported from elsewhere, with no code in this file.
              if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_value == 0 || sym.st_name >= strings.sh_size) continue;
              // A symbol of size 0 counts as one byte long, so it matches its exact address only;
              // one at 0x1000 of size 0x20 covers 0x1000 to 0x101f.
              if (offset >= sym.st_value && offset < sym.st_value + std::max<uint64_t>(sym.st_size, 1)) {
                found = reinterpret_cast<const char*>(base + strings.sh_offset + sym.st_name);
                break;
              }
            }
          }
          if (!found.empty()) break;
        }
      }
      ::munmap(map, size);
    }
  }
  ::close(fd);
  return found;
}

std::string demangled(const char* name) {
  int status = 0;
  std::string out = name;
  // Returns null for a name that is not mangled, such as a C function's, and the name is then kept
  // as it is. The buffer comes from malloc, so it is released with free.
  if (char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status)) {
    out = plain;
    std::free(plain);
  }
  return out;
}

// The C and C++ runtimes, the unwinder and the loader: never the culprit.
bool runtimeModule(const std::string& file) {
  for (const char* prefix : {"libc.so", "libc++", "libstdc++", "libgcc_s", "ld-linux", "libm.so", "libpthread", "libdl"}) {
    if (file.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

std::string DescribeCaller(const void* caller) {
  Dl_info info{};
  if (caller == nullptr || dladdr(caller, &info) == 0 || info.dli_fname == nullptr) return "";
  const std::string path = info.dli_fname;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  const std::string file = path.substr(path.rfind('/') + 1);
  // A return address: the call is the byte before it.
  const uint64_t offset = static_cast<uint64_t>(static_cast<const char*>(caller) - static_cast<const char*>(info.dli_fbase));
  // If a function at 0x1000 of size 0x20 ends in a call, the return address is 0x1020, already the
  // next function's; 0x101f still falls in the right one.
  std::string symbol = symbolInFile(path, offset - 1);
  if (symbol.empty() && info.dli_sname != nullptr) symbol = info.dli_sname;
  if (symbol.empty()) {
    char at[32];
    std::snprintf(at, sizeof at, "+0x%zx", static_cast<size_t>(offset));
    return "in " + file + at;
  }
  return "in " + file + " (" + demangled(symbol.c_str()) + ")";
}

std::string DescribeCulprit(const Counts::Stack& stack, const void* caller) {
  Dl_info self{};
  // Looks up this function's own module, so that frames from it can be told by their base address.
  dladdr(reinterpret_cast<const void*>(&DescribeCulprit), &self);
  for (const void* frame : stack) {
    if (frame == nullptr) break;
    Dl_info info{};
    if (dladdr(frame, &info) == 0 || info.dli_fname == nullptr) continue;
    if (info.dli_fbase == self.dli_fbase) continue;  // corvex itself (the watch, the host side)
    const std::string path = info.dli_fname;
    if (runtimeModule(path.substr(path.rfind('/') + 1))) continue;
    // The last filter needs the demangled name. Its patterns start with a blank and a parenthesis,
    // so they match only at the start of the function's name: Foo::Bar(std::string) is not taken
    // for a runtime function.
    const std::string described = DescribeCaller(frame);
    // A runtime linked into the module (its own operator new) is no culprit either.
    if (described.find(" (operator new") != std::string::npos || described.find(" (operator delete") != std::string::npos ||
        described.find(" (std::") != std::string::npos || described.find(" (__gnu_cxx::") != std::string::npos) {
      continue;
    }
    return described;
  }
  // Every frame was filtered out or the stack is empty, so the direct caller is described, even if
  // it is a runtime function.
  return DescribeCaller(caller);
}

}  // namespace corvex::cli::watch
