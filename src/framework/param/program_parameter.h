// The program-change parameter of a processor's factory program list: one
// choice per program, starting at the list's default program. Both plug-in
// faces register it the same way, so the registry, and with it the state
// blob, is the same in every format.
#pragma once

#include <utility>

#include "base/error.h"
#include "framework/param/parameter.h"
#include "framework/plugin/program_list.h"

namespace corvex::param {

class Registry;

// Checks `list` and registers its parameter in `registry`. Errors about the
// list itself wrap `cause` when it is set (a face's own error kind); a
// refused registration wraps the registry's error. [creating thread, before
// the seal]
std::pair<ParameterPtr, Error> RegisterProgramParameter(const plugin::FactoryProgramList& list, Registry* registry,
                                                        const Error& cause = Error());

}  // namespace corvex::param
