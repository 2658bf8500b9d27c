// Through the C runtime (msvcrt), whose environment the modules share: they
// import the same msvcrt.dll.
#include "platform/environment.h"

#include <cstdlib>

namespace corvex::platform {

void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }
void UnsetEnvironment(const char* name) { _putenv_s(name, ""); }

}  // namespace corvex::platform
