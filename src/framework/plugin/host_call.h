// HostCall: one trace record of a host call, given to a HostCallObserver.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvex::plugin {

struct HostCall {
  std::string_view Method;  // a static text: interface name, '.', method name, e.g. "IComponent.setActive"
  int64_t Int[3] = {};  // integer arguments, unused slots 0
  double Float = 0;     // floating-point argument, 0 when unused
};

}  // namespace corvex::plugin
