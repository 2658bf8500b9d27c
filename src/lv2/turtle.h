// The bundle's Turtle, written at build time from the registered product (as
// moduleinfo.json is for the VST 3 bundle): manifest.ttl, one description
// per class with its ports as portLayout gives them to the binary, and
// presets.ttl with the factory programs of classes that have more than one.
#pragma once

#include <map>
#include <string>

#include "base/error.h"

namespace corvex::lv2 {

// File name -> Turtle text, for the registered product (after start-up).
// `binary` is the module's file name, `version` the project version
// ("major.minor.micro"). [module start-up done; one thread]
std::pair<std::map<std::string, std::string>, Error> BundleTurtle(const std::string& binary, const std::string& version);

// LV2's version of a plug-in: lv2:minorVersion and lv2:microVersion. A
// release has a non-zero even minor that grows with every release; so the
// project's major.minor.micro maps to minor = 2 * (1000 * major + minor) and
// micro = micro (0.0.x, a pre-release, gets minor 0: experimental). A port
// change needs a new project minor or major.
struct Lv2Version {
  int minor = 0, micro = 0;
};
inline constexpr int kMinorVersionsPerMajor = 1000;
inline constexpr int kMaxMajorVersion = 1000000;  // keeps the LV2 minor within 32 bits
std::pair<Lv2Version, Error> Lv2VersionOf(const std::string& version);

// A float as Turtle reads it back to the same float: the shortest decimal
// that round-trips, always with a '.' or an exponent.
std::string turtleFloat(float value);

}  // namespace corvex::lv2
