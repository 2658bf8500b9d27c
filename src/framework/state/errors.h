// Error kinds of the state blob; matchable with Is through any wrapping.
#pragma once

#include "base/error.h"

namespace corvex::state {

inline const Error ErrNilRegistry = Error::New("state manager requires a parameter registry");
inline const Error ErrInvalidFormat = Error::New("invalid state format");
inline const Error ErrUnsupportedVersion = Error::New("unsupported state version");
// Reported after the parameter values were applied: only the custom section
// was skipped.
inline const Error ErrNoCustomLoader =
    Error::New("state contains custom data but no custom load function is registered");

}  // namespace corvex::state
