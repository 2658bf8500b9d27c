// C helpers that call host objects through their tables. The framework
// reaches host interfaces only through helpers like these.
#pragma once

namespace corvex::iface {

// addRef/release on any host interface pointer; null is ignored.
void hostAddRef(void* unknown);
void hostRelease(void* unknown);

}  // namespace corvex::iface
