// Instance creation: the framework side of a new component, registered in
// the handle table, and its component object from the interface layer.
#pragma once

#include "framework/plugin/class_table.h"

namespace corvex::bridge {

// A new component object for the class, or null when the processor or any
// part of the instance cannot be made. [any thread]
void* createInstance(const plugin::factoryClass& entry);

}  // namespace corvex::bridge
