// CORVEX_EXPORT marks the module's entry points: the only symbols a host
// sees (everything else is hidden by the build).
#pragma once

#if defined(_WIN32)
#define CORVEX_EXPORT extern "C" __declspec(dllexport)
#else
#define CORVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif
