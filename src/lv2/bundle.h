// What an LV2 bundle adds to its product's registration: the URI under which
// each registered class is published. Each LV2 bundle defines
// corvexLv2Bundle() beside its product's start-up routine; the binary and the
// build-time Turtle generator link the same definition, so the URIs in the
// bundle's Turtle are the ones the binary answers to.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvex::lv2 {

struct BundleDescription {
  // Prefix of every plug-in URI, ending in '/' or '#'.
  std::string URIBase;
  // One per registered class, in class order. Users' sessions store these:
  // never change one. A class without one gets its identifier.
  std::vector<std::string> Slugs;
  // Per class, in class order: its run is allocation- and lock-free, so the
  // Turtle claims lv2:hardRTCapable. The counting test
  // (tests/lv2/lv2_alloc_test.cc) runs every class claimed in the Turtle:
  // claim only what it proves. Missing entries claim nothing.
  std::vector<bool> HardRTCapable;
};

}  // namespace corvex::lv2

corvex::lv2::BundleDescription corvexLv2Bundle();
