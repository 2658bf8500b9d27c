// The component handle table: handle id -> componentWrapper.
//
// Ids start at 1 and are never reused; 0 never names a component. The
// published table holds the live components only, ordered by id (ids are
// handed out in ascending order, so a registration appends): create and
// release cost, and the memory held, follow the number of live instances,
// never the number ever made. Readers take no lock: one atomic load and a
// probe of the table's hash index (one or two cache lines, however many
// instances the process holds), inside a ReadSection that keeps the table
// and the wrappers it names alive. Writers are serialised by componentsMu and publish a
// complete new table; the replaced table, and the table's hold on an
// unregistered wrapper, are retired (reclaim.h) and freed once no reader can
// still see them.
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

// The number of entries in the current table: the live components (tests).
uint64_t componentTableLength();

// The last id handed out, 0 before the first registration (tests).
uint64_t newestComponentID();

}  // namespace corvex::bridge
