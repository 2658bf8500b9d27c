// Info: the description of one plug-in class, and its class ID.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace corvex::plugin {

using ClassID = std::array<uint8_t, 16>;

struct Info {
  std::string ID;  // stable text identifier; the class ID is derived from it
  std::string Name;
  std::string Version;
  std::string Vendor;
  std::string Category;

  // The 16-byte class ID hosts store in their projects.
  ClassID UID() const;

  // Fails when ID is empty.
  Error ValidateUID() const;
};

// MD5 of the identifier's bytes with the RFC 4122 version-4 and variant bits
// set, in digest byte order. Changing this changes every stored class ID.
ClassID generateDeterministicUID(std::string_view id);

}  // namespace corvex::plugin
