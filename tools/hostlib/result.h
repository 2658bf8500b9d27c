// Names for tresult codes, and the error a host call turns into when it does
// not answer kResultOk.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "vst3/abi/types.h"

namespace corvex::hostlib {

// "kResultOk", "kNoInterface", ...; any other value as its decimal number.
std::string ResultName(::vst3::tresult result);

// No error for kResultOk; otherwise "<call>: <name>", e.g.
// "getClassInfo(5): kResultFalse".
Error CheckResult(std::string_view call, ::vst3::tresult result);

}  // namespace corvex::hostlib
