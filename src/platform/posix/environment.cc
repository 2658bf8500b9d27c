/*
 * Changes the process environment; setting a name replaces any value it had.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace corvex::platform {

void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }
void UnsetEnvironment(const char* name) { ::unsetenv(name); }

}  // namespace corvex::platform
