// Thin calls through a plug-in factory's table that return plain values.
//
// Each helper takes the raw factory pointer, so it works on a factory from a
// loaded bundle (Bundle::factory()) as well as on one a unit test got by
// calling a linked module's GetPluginFactory directly. Text fields are read
// up to their first zero byte or their full capacity, whichever comes first,
// so a module that fills a field without a terminator cannot make us read
// past it. Main thread, as a host calls a factory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "vst3/abi/factory.h"

namespace corvex::hostlib {

struct FactoryInfo {
  std::string vendor;
  std::string url;
  std::string email;
  int32_t flags = 0;
};

struct ClassInfo {
  ::vst3::Uid cid{};
  int32_t cardinality = 0;
  std::string category;
  std::string name;
};

// getFactoryInfo; an answer other than kResultOk is an error.
Error GetFactoryInfo(::vst3::IPluginFactory* factory, FactoryInfo* out);

// countClasses, as the module answers it (may be negative for a broken one).
int32_t CountClasses(::vst3::IPluginFactory* factory);

// getClassInfo for one index; an answer other than kResultOk is an error.
Error GetClassInfo(::vst3::IPluginFactory* factory, int32_t index, ClassInfo* out);

// Every class from index 0 to countClasses()-1; stops at the first failure.
Error GetClasses(::vst3::IPluginFactory* factory, std::vector<ClassInfo>* out);

// createInstance(cid, iid). On success *out holds one reference the caller
// must release; on failure *out is null and the error names the result.
Error CreateInstance(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid,
                     const ::vst3::Uid& iid, void** out);

// Names of the PFactoryInfo flag bits set in `flags` (e.g. "kUnicode"), in
// bit order; a bit without a name appears as "0x00000040".
std::vector<std::string> FactoryFlagNames(int32_t flags);

// A class ID (as the factory reports it) in its text form: 32 upper-case
// hexadecimal digits, the four words in order, the same on every platform.
std::string FormatUid(const ::vst3::Uid& uid);

// The text of a fixed 8-bit field: up to the first zero or `capacity` bytes.
std::string FieldText(const char* field, size_t capacity);

}  // namespace corvex::hostlib
