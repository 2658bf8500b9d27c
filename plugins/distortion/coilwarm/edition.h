// Coilwarm's five editions: one plug-in class each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/plugin/plugin.h"

namespace coilwarm {

// The vendor's reverse-domain prefix of every class identifier. Class IDs
// are derived from the identifiers and stored in users' projects: never
// change it.
inline constexpr const char* kIdentifierPrefix = "com.quillmere";

enum class processingMode : uint8_t { modeX86 = 0, modeX64 = 1, modeIsolating = 2 };

struct specification {
  const char* id;
  const char* name;
  processingMode mode;
  double dry;
  double low;
  bool exposesDamping;
  bool unassignedDamp;
};

inline constexpr int kEditionCount = 5;

inline constexpr specification editions[kEditionCount] = {
    {"october-2011.x86", "Coilwarm (Oct 2011 x86)", processingMode::modeX86, 0.5, 0.5, false, false},
    {"october-2011.x64", "Coilwarm (Oct 2011 x64)", processingMode::modeX64, 0.5, 0.5, false, false},
    {"retained.x86", "Coilwarm (Retained x86)", processingMode::modeX86, 1.0, 0.5, true, true},
    {"retained.x64", "Coilwarm (Retained x64)", processingMode::modeX64, 1.0, 0.5, true, true},
    {"isolating", "Coilwarm (Isolating Transformer)", processingMode::modeIsolating, 0.75, 0.25, true, false},
};

// One edition as a plug-in class.
class edition final : public corvex::plugin::Plugin {
 public:
  explicit edition(uint8_t number) : number_(number) {}
  std::unique_ptr<corvex::plugin::Processor> CreateProcessor() override;
  corvex::plugin::Info GetInfo() override;

 private:
  uint8_t number_;
};

}  // namespace coilwarm
