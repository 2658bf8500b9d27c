// The framework's numbered error kinds for host requests that cannot be
// served. They are ordinary error values: wrap them freely, and match them
// with Is(err, vst3::Errors(vst3::ErrInvalidArgument)) or the helpers below.
// The numbers never reach the host; the bridge turns every error into
// kResultFalse.
#pragma once

#include "base/error.h"

namespace corvex::vst3 {

enum ErrorCode : long {
  ErrNotImplemented = -1,
  ErrInvalidArgument = -2,
  ErrNilStream = -3,
  ErrShortRead = -4,
  ErrInvalidLength = -5,
  ErrStreamFailure = -6,
  ErrShortWrite = -7,
};

// The fixed message of a kind; "unknown error" for any other value.
const char* ErrorMessage(long code);

// An error value of the given kind. Every value made for one code matches
// every other made for the same code.
Error MakeError(long code);

// True when err, or anything it wraps, is of the given kind.
bool IsKind(const Error& err, long code);

}  // namespace corvex::vst3
