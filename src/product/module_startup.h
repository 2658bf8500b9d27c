// The module's start-up, whatever plug-in format loads it: the framework's
// own initialisation, then the product's start-up routine, once per module
// load. A failure is remembered (framework/plugin/startup_state.h), not
// fatal: every face then refuses to serve its host.
#pragma once

#include "product/startup.h"

namespace corvex::product {

// Runs start-up unless it has run; returns once it has finished. Later
// calls (the audio thread's among them) cost one load. [any thread]
void RunModuleStartup();

// Runs start-up if needed; true when it succeeded. [any thread]
bool ModuleUsable();

}  // namespace corvex::product
