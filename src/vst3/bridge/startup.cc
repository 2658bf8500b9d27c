#include "vst3/bridge/startup.h"

#include "product/module_startup.h"

namespace corvex::bridge {

namespace {

// A VST 3 host may call GetPluginFactory before any entry function.
__attribute__((constructor)) void onModuleLoad() { waitForStartup(); }

}  // namespace

void waitForStartup() { product::RunModuleStartup(); }

bool moduleUsable() { return product::ModuleUsable(); }

}  // namespace corvex::bridge
