// Stand-ins for the C library symbols that this compiler's static C++
// runtime (and code compiled against this machine's headers) reaches for,
// which older C libraries lack. Linked only into modules built against an
// older glibc's development files (CORVEX_GLIBC_SYSROOT), so that the module
// needs nothing newer than that glibc. Each stand-in is hidden: the module
// uses its own, the host's C library is left alone.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
// glibc 2.32: true while the process has one thread, letting the runtime
// skip atomic reference counting. The module cannot know, so it always
// counts atomically (the state glibc itself reports once a thread exists).
extern "C" {
char __libc_single_threaded = 0;
}
#endif

#if defined(DLFO_EH_SEGMENT_TYPE)
namespace {

struct FindRequest {
  uintptr_t address;
  dl_find_object* result;
  bool found;
};

// The loaded object whose PT_LOAD segments cover the address: its mapping
// and exception-handling segment, as glibc 2.35's _dl_find_object gives them.
int findObject(dl_phdr_info* info, size_t, void* data) {
  FindRequest* req = static_cast<FindRequest*>(data);
  uintptr_t start = UINTPTR_MAX;
  uintptr_t end = 0;
  bool covers = false;
  void* ehFrame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD) {
      if (begin < start) start = begin;
      if (begin + ph.p_memsz > end) end = begin + ph.p_memsz;
      if (req->address >= begin && req->address < begin + ph.p_memsz) covers = true;
    } else if (ph.p_type == DLFO_EH_SEGMENT_TYPE) {
      ehFrame = reinterpret_cast<void*>(begin);
    }
  }
  if (!covers) return 0;
  dl_find_object* r = req->result;
  r->dlfo_flags = 0;
  r->dlfo_map_start = reinterpret_cast<void*>(start);
  r->dlfo_map_end = reinterpret_cast<void*>(end);
  r->dlfo_link_map = nullptr;  // the unwinder reads the mapping and eh_frame only
  r->dlfo_eh_frame = ehFrame;
  req->found = true;
  return 1;
}

}  // namespace

// glibc 2.35: the unwinder's look-up of the object holding a code address
// (each throw). Older glibc has only dl_iterate_phdr, which this walks.
extern "C" int _dl_find_object(void* address, dl_find_object* result) noexcept {
  FindRequest req{reinterpret_cast<uintptr_t>(address), result, false};
  dl_iterate_phdr(findObject, &req);
  return req.found ? 0 : -1;
}
#endif

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 36))
// glibc 2.36: the C++ runtime's random_device source "arc4random" (linked
// in with the runtime's strings; the module never asks for it). From the
// kernel's generator, as glibc's own does.
extern "C" uint32_t arc4random(void) noexcept {
  uint32_t value;
  if (getentropy(&value, sizeof value) != 0) std::abort();
  return value;
}
#endif
