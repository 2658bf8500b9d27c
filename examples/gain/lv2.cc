// Gain as an LV2 plug-in: the same product (gain.cc), published under this
// URI. Hosts store it in sessions: never change it once released.
#include "lv2/bundle.h"

corvex::lv2::BundleDescription corvexLv2Bundle() {
  // run allocates and locks nothing: hosts may use it in real time.
  return {"https://example.com/lv2/", {"gain"}, {true}};
}
