// C helpers that call host objects through their tables, each safe against
// a null object, a null table and a null entry. The framework reaches host
// interfaces only through helpers like these.
#pragma once

namespace corvex::iface {

// FUnknown addRef/release (funknown_addRef / funknown_release).
void hostAddRef(void* unknown);
void hostRelease(void* unknown);

// IComponentHandler::restartComponent(kLatencyChanged); the result is ignored.
void componentHandlerLatencyChanged(void* handler);

}  // namespace corvex::iface
