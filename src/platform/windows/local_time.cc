/*
 * Converts into a caller-owned struct, so threads share no result buffer.
 */
#include "platform/local_time.h"

namespace corvex::platform {

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_s(&local, &when);
  return local;
}

}  // namespace corvex::platform
