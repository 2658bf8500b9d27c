// Whether module start-up failed. A failed start-up is remembered, not
// fatal: the host process must survive a module that cannot register.
#pragma once

#include "base/error.h"

namespace corvex::plugin {

// Writes "corvex: <message>" to standard error (once) and marks the module
// unusable: from then on no host call is served.
void failStartup(const Error& err);

// True after failStartup. [any thread]
bool startupFailed();

void resetStartupStateForTesting();

}  // namespace corvex::plugin
