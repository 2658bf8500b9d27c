// A factory's second and third faces, as a host reads them: IPluginFactory2
// (class flags, sub-categories, the class's vendor, version and SDK
// version) and IPluginFactory3 (the names and versions in UTF-16). Both are
// optional; a factory without one answers its queryInterface with an error.
// Text fields are read within their capacity, as FieldText does. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "vst3/abi/factory.h"

namespace corvex::hostlib {

struct ClassInfo2 {
  uint32_t classFlags = 0;
  std::string subCategories;  // "Fx|Delay"
  std::string vendor, version, sdkVersion;
};

struct ClassInfoUnicode {
  std::string name, vendor, version, sdkVersion;  // from UTF-16
  std::string subCategories;
  uint32_t classFlags = 0;
};

// Which faces the factory offers beyond IPluginFactory.
bool OffersFactory2(::vst3::IPluginFactory* factory);
bool OffersFactory3(::vst3::IPluginFactory* factory);

// getClassInfo2 / getClassInfoUnicode for one index; an error without the
// face or for an answer other than kResultOk.
Error GetClassInfo2(::vst3::IPluginFactory* factory, int32_t index, ClassInfo2* out);
Error GetClassInfoUnicode(::vst3::IPluginFactory* factory, int32_t index, ClassInfoUnicode* out);

// The names of PClassInfo2's class flags ("kDistributable"), in bit order;
// a bit without a name as "0x00000004".
std::vector<std::string> ClassFlagNames(uint32_t flags);

}  // namespace corvex::hostlib
