// A pointer event the test editor's native window hands to the editor.
#pragma once

#include <cstdint>

namespace testplug {

struct PointerEvent {
  enum Kind { kPress, kMotion, kRelease } kind;
  int32_t x = 0;
  int32_t y = 0;
};

}  // namespace testplug
