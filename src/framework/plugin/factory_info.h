// FactoryInfo: the module's vendor as the factory reports it.
#pragma once

#include <string>

namespace corvex::plugin {

struct FactoryInfo {
  std::string Vendor;
  std::string URL;
  std::string Email;

  bool empty() const { return Vendor.empty() && URL.empty() && Email.empty(); }
};

// The framework defaults, in force until a product replaces them.
inline constexpr const char* kDefaultVendor = "Corvex";
inline constexpr const char* kDefaultURL = "https://corvex.quillmere.example";
inline constexpr const char* kDefaultEmail = "corvex@quillmere.example";

// Replaces the module's factory information as a whole. [module start-up only]
void SetFactoryInfo(const FactoryInfo& info);

// The module's factory information. Written only during start-up, which
// completes before any reader runs. [any thread after start-up]
const FactoryInfo& globalFactoryInfo();

// Back to the defaults (tests only).
void resetFactoryInfoForTesting();

}  // namespace corvex::plugin
