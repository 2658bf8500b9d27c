/*
 * Turns a code into an error value with a fixed message, and recognises such values by building a
 * fresh one of the same code to compare against.
 */
#include "vst3/errors.h"

namespace corvex::vst3 {

namespace {
// The address of this object tags the kind domain.
const char kDomain = 0;
}  // namespace

// The results are string literals, so no caller frees them.
const char* ErrorMessage(long code) {
  switch (code) {
    case ErrNotImplemented: return "not implemented";
    case ErrInvalidArgument: return "invalid argument";
    case ErrNilStream: return "nil stream";
    case ErrShortRead: return "short read";
    case ErrInvalidLength: return "invalid length";
    case ErrStreamFailure: return "stream failure";
    case ErrShortWrite: return "short write";
    default: return "unknown error";
  }
}

Error MakeError(long code) { return Error::Kind(&kDomain, code, ErrorMessage(code)); }

bool IsKind(const Error& err, long code) { return Is(err, MakeError(code)); }

}  // namespace corvex::vst3
