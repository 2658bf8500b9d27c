// Error kinds of the parameter module. Each is a sentinel: wrap it with
// Errorf("...: %w", ErrX) and callers still match it with Is(err, ErrX).
#pragma once

#include "base/error.h"

namespace corvex::param {

inline const Error ErrInvalidNumber = Error::New("invalid number");
inline const Error ErrUnknownOption = Error::New("unknown option");
inline const Error ErrMissingName = Error::New("parameter name must not be empty");
inline const Error ErrInvalidRange = Error::New("parameter max must be greater than min");
inline const Error ErrInvalidCurveFactor = Error::New("invalid logarithmic curve factor");
inline const Error ErrInvalidStepCount = Error::New("invalid step count");
inline const Error ErrNoOptions = Error::New("choice parameter requires at least one option");
inline const Error ErrDuplicateID = Error::New("parameter ID already registered");
inline const Error ErrRegistrySealed = Error::New("parameter registry sealed after instance creation");

}  // namespace corvex::param
