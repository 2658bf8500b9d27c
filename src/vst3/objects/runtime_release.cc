// Gives back what the statically linked C++ runtime keeps for the life of
// the module. Each load of the module starts a fresh copy of the runtime,
// and its emergency exception pool (allocated at start-up, never freed by
// the runtime itself) would stay behind at every unload: a host that
// rescans its plug-ins would lose it each time. Linked only into modules
// that carry their own runtime; one that shares the host's must leave the
// host's pool alone.
#include <cstddef>  // names the C++ runtime (__GLIBCXX__)

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;  // libstdc++: frees the emergency pool
}

namespace {
// [loader thread, at unload] After every other user of the module is gone.
__attribute__((destructor)) void releaseRuntime() { __gnu_cxx::__freeres(); }
}  // namespace
#endif
