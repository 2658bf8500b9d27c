// Module start-up: runs once when the module is loaded; every entry point
// and bridge function waits until it has finished.
#pragma once

// Each bundle defines this: its product's start-up routine (it calls
// MustRegister on its product).
void corvexProductStartup();

namespace corvex::bridge {

// Returns once start-up has finished (at once after that). [any thread]
void waitForStartup();

// True when start-up finished and registration succeeded.
bool moduleUsable();

}  // namespace corvex::bridge
