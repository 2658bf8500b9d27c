/*
 * Turns tresult codes into text and into errors; CheckResult takes its wording from ResultName, so
 * a code without a case still reaches the message as a number.
 */
#include "hostlib/result.h"

#include "base/format.h"

namespace corvex::hostlib {

std::string ResultName(::vst3::tresult result) {
  switch (result) {
    case ::vst3::kResultOk: return "kResultOk";
    case ::vst3::kResultFalse: return "kResultFalse";
    case ::vst3::kInvalidArgument: return "kInvalidArgument";
    case ::vst3::kNotImplemented: return "kNotImplemented";
    case ::vst3::kInternalError: return "kInternalError";
    case ::vst3::kNotInitialized: return "kNotInitialized";
    case ::vst3::kOutOfMemory: return "kOutOfMemory";
    case ::vst3::kNoInterface: return "kNoInterface";
    default: return Sprintf("%d", result);
  }
}

Error CheckResult(std::string_view call, ::vst3::tresult result) {
  // kResultFalse fails here too, so callers that accept other answers test for them first.
  if (result == ::vst3::kResultOk) return {};
  return Errorf("%s: %s", call, ResultName(result));
}

}  // namespace corvex::hostlib
