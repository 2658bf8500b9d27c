// Setting the process environment (tests and tools; the module reads none).
#pragma once

namespace corvex::platform {

void SetEnvironment(const char* name, const char* value);
void UnsetEnvironment(const char* name);

}  // namespace corvex::platform
