// The local wall-clock time of a moment (thread-safe).
#pragma once

#include <ctime>

namespace corvex::platform {

std::tm LocalTime(std::time_t when);

}  // namespace corvex::platform
