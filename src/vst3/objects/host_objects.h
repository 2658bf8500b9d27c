// C helpers that call host objects through their tables, each safe against
// a null object, a null table and a null entry. The framework reaches host
// interfaces only through helpers like these.
#pragma once

#include <cstdint>

namespace corvex::iface {

// FUnknown addRef/release (funknown_addRef / funknown_release).
void hostAddRef(void* unknown);
void hostRelease(void* unknown);

// IComponentHandler::restartComponent(kLatencyChanged); the result is ignored.
void componentHandlerLatencyChanged(void* handler);

// IComponentHandler beginEdit, performEdit and endEdit: the host's result,
// kResultFalse when the entry is missing.
int32_t componentHandler_beginEdit(void* handler, uint32_t id);
int32_t componentHandler_performEdit(void* handler, uint32_t id, double normalized);
int32_t componentHandler_endEdit(void* handler, uint32_t id);

// setDirty(true) on the handler's IComponentHandler2 (queried, then
// released): its result, kNotImplemented when the handler offers none.
int32_t componentHandler_setDirty(void* handler);

}  // namespace corvex::iface
