// The module's exported entry points: the only symbols a host uses.
//
// Linux hosts call ModuleEntry/ModuleExit where macOS hosts call
// bundleEntry/bundleExit; both pairs behave alike: wait for start-up, keep no
// state, return true. A module whose registration failed refuses to enter
// and hands out no factory, so the host skips it and carries on.
#include "vst3/objects/factory_object.h"
#include "vst3/bridge/startup.h"

#define CORVEX_EXPORT extern "C" __attribute__((visibility("default")))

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
