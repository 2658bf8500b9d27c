// The component handle table: handle id -> componentWrapper.
//
// Ids start at 1 and are never reused; slot 0 is always null. Readers take no
// lock: one atomic load, a bounds check and a slot read, inside a
// ReadSection that keeps the array and the wrappers it names alive. Writers
// are serialised by componentsMu and publish a complete new array; the
// replaced array, and the table's hold on an unregistered wrapper, are
// retired (reclaim.h) and freed once no reader can still see them.
#pragma once

#include <cstdint>
#include <memory>

#include "vst3/bridge/wrapper.h"

namespace corvex::bridge {

// Registers the wrapper; returns its new handle id. [any thread]
uint64_t registerComponent(std::shared_ptr<componentWrapper> wrapper);

// Removes the id; returns its wrapper, or null for 0, an id never handed out
// or one already removed. The caller's reference keeps the wrapper alive.
std::shared_ptr<componentWrapper> unregisterComponent(uint64_t id);

// The wrapper for an id, or null. Call inside a ReadSection and use the
// result only while it is open. Never locks or allocates. [any thread]
componentWrapper* getComponent(uint64_t id);

// The number of slots in the current array, slot 0 included (tests).
uint64_t componentTableLength();

}  // namespace corvex::bridge
