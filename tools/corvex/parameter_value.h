// Parameters named as a user names them: by title or short title, with a
// value in the parameter's display units as the plug-in reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "hostlib/session.h"

namespace corvex::cli {

// The parameter whose title, or else short title, equals `title` ignoring
// ASCII case and surrounding blanks, or whose ID `title` gives as "#ID". A
// name several parameters share is an error listing their IDs; an unknown
// one lists the titles (at most twenty close ones when there are more).
Error FindParameter(const std::vector<hostlib::ParameterReport>& params, std::string_view title,
                    const hostlib::ParameterReport** out);
// FindParameter, refusing read-only parameters (a host cannot set them).
Error FindWritableParameter(const std::vector<hostlib::ParameterReport>& params, std::string_view title,
                            const hostlib::ParameterReport** out);

// The normalized value of `text` for `param`: a trailing unit equal to the
// parameter's unit label is dropped ("12kHz", "12 kHz"), the rest goes to
// the plug-in's getParamValueByString. Plug-ins clamp what they parse, so
// a number beyond the plain range (normalizedParamToPlain at 0 and 1) that
// the plug-in clamped to an end is refused with the range in the message.
Error ParseParameterValue(const hostlib::Session& session, const hostlib::ParameterReport& param,
                          std::string_view text, double* normalized);

// "TITLE=VALUE" split at its last '='.
Error SplitAssignment(std::string_view assignment, std::string* title, std::string* value);

std::string_view TrimBlanks(std::string_view s);

}  // namespace corvex::cli
