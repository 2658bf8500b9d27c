// The module's exported entry points: the only symbols a host uses.
//
// Linux hosts call ModuleEntry/ModuleExit where macOS hosts call
// bundleEntry/bundleExit and Windows hosts InitDll/ExitDll; every pair
// behaves alike: wait for start-up, return true (InitDll/ExitDll are also
// counted, and an ExitDll with no InitDll open is refused). A module whose
// registration failed refuses to enter and hands out no factory, so the
// host skips it and carries on. The module needs neither call: a host that
// never makes them gets the same factory.
#include <atomic>

#include "vst3/objects/factory_object.h"
#include "platform/export.h"
#include "vst3/bridge/startup.h"

namespace {
bool corvexModuleEntry() { return true; }
bool corvexModuleExit() { return true; }
}  // namespace

CORVEX_EXPORT vst3::IPluginFactory* GetPluginFactory() {
  if (!corvex::bridge::moduleUsable()) return nullptr;
  return corvex::iface::corvexGetPluginFactory();
}

#if defined(CORVEX_MACOS_ENTRY)
CORVEX_EXPORT bool bundleEntry(void* /*bundle reference, unused*/) {
  corvex::bridge::waitForStartup();
  return corvexModuleEntry();
}
CORVEX_EXPORT bool bundleExit() {
  corvex::bridge::waitForStartup();
  return corvexModuleExit();
}
#elif defined(CORVEX_WINDOWS_ENTRY)
namespace {
// Entries not yet matched by an exit. Windows hosts may enter once per
// scan and once per use; an exit with no entry open is refused, so an
// unbalanced host is told rather than silently accepted.
std::atomic<int> openEntries{0};
}  // namespace

CORVEX_EXPORT bool InitDll() {
  if (!corvex::bridge::moduleUsable()) return false;
  if (!corvexModuleEntry()) return false;
  openEntries.fetch_add(1, std::memory_order_acq_rel);
  return true;
}
CORVEX_EXPORT bool ExitDll() {
  corvex::bridge::waitForStartup();
  int open = openEntries.load(std::memory_order_acquire);
  do {
    if (open <= 0) return false;
  } while (!openEntries.compare_exchange_weak(open, open - 1, std::memory_order_acq_rel));
  return corvexModuleExit();
}
#else
CORVEX_EXPORT bool ModuleEntry(void* /*library handle, unused*/) {
  if (!corvex::bridge::moduleUsable()) return false;
  return corvexModuleEntry();
}
CORVEX_EXPORT bool ModuleExit() {
  corvex::bridge::waitForStartup();
  return corvexModuleExit();
}
#endif
