// Runs a group of checks in a child process, so a plug-in that crashes or
// hangs in one group costs that group alone: its findings come back through
// a pipe; a crash or a timeout becomes one FAIL for the group.
#pragma once

#include <functional>
#include <string>

#include "corvex/validate_checks.h"

namespace corvex::cli::validate {

// Longer than any group takes on a working plug-in at --level thorough.
inline constexpr int kGroupTimeoutSeconds = 120;

void Isolated(const std::string& group, int timeoutSeconds, const std::function<void(Report*)>& body, Report* r);

// A probe outside the contract in a child of its own: its FAILs, a crash or
// a hang included, are reported as Robustness does (a WARN).
// `input` names the call and its input for a crash or a hang
// ("getClassInfo(2), one past the last class").
void IsolatedProbe(const std::string& check, const std::string& input,
                   const std::function<void(Report*)>& body, Report* r);

}  // namespace corvex::cli::validate
