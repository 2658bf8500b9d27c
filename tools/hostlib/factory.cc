/*
 * Turns the factory's fixed-layout answers into owned strings and Error values. Raw structs are
 * cleared, filled through the table, checked, and only then copied out, so a failed information
 * call leaves the caller's struct as it was. The class listing builds on the count and
 * single-class calls.
 */
#include "hostlib/factory.h"

#include <cstring>

#include "base/format.h"
#include "hostlib/result.h"

namespace corvex::hostlib {
namespace {

// PFactoryInfo::flags bits, in bit order.
struct FlagName {
  int32_t bit;
  const char* name;
};
constexpr FlagName kFactoryFlags[] = {
    {1 << 0, "kClassesDiscardable"},
    {1 << 1, "kLicenseCheck"},
    {1 << 3, "kComponentNonDiscardable"},
    {::vst3::kUnicode, "kUnicode"},
};

}  // namespace

// The search stops at capacity, so an unterminated field is taken whole: "Fx" followed by zeros in
// 8 bytes gives length 2, while 8 nonzero bytes give length 8.
std::string FieldText(const char* field, size_t capacity) {
  const void* end = std::memchr(field, 0, capacity);
  size_t n = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : capacity;
  return std::string(field, n);
}

Error GetFactoryInfo(::vst3::IPluginFactory* factory, FactoryInfo* out) {
  ::vst3::PFactoryInfo raw;
  // A field the module leaves unwritten then reads as empty text or 0 instead of stack contents.
  std::memset(&raw, 0, sizeof raw);
  if (Error err = CheckResult("getFactoryInfo", factory->vtbl->getFactoryInfo(factory, &raw))) {
    return err;
  }
  out->vendor = FieldText(raw.vendor, sizeof raw.vendor);
  out->url = FieldText(raw.url, sizeof raw.url);
  out->email = FieldText(raw.email, sizeof raw.email);
  out->flags = raw.flags;
  return {};
}

int32_t CountClasses(::vst3::IPluginFactory* factory) { return factory->vtbl->countClasses(factory); }

Error GetClassInfo(::vst3::IPluginFactory* factory, int32_t index, ClassInfo* out) {
  ::vst3::PClassInfo raw;
  std::memset(&raw, 0, sizeof raw);
  ::vst3::tresult r = factory->vtbl->getClassInfo(factory, index, &raw);
  if (Error err = CheckResult(Sprintf("getClassInfo(%d)", index), r)) return err;
  std::memcpy(out->cid.bytes, raw.cid, sizeof raw.cid);
  out->cardinality = raw.cardinality;
  out->category = FieldText(raw.category, sizeof raw.category);
  out->name = FieldText(raw.name, sizeof raw.name);
  return {};
}

Error GetClasses(::vst3::IPluginFactory* factory, std::vector<ClassInfo>* out) {
  out->clear();
  const int32_t count = CountClasses(factory);
  // Checked before the cast to size_t, where -1 would become a huge reserve request.
  if (count < 0) return Errorf("countClasses: negative count %d", count);
  out->reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ClassInfo info;
    // A failure at index 2 returns with classes 0 and 1 still in *out.
    if (Error err = GetClassInfo(factory, i, &info)) return err;
    out->push_back(std::move(info));
  }
  return {};
}

Error CreateInstance(::vst3::IPluginFactory* factory, const ::vst3::Uid& cid,
                     const ::vst3::Uid& iid, void** out) {
  *out = nullptr;
  void* obj = nullptr;
  ::vst3::tresult r = factory->vtbl->createInstance(
      factory, reinterpret_cast<const char*>(cid.bytes), reinterpret_cast<const char*>(iid.bytes),
      &obj);
  if (r != ::vst3::kResultOk) {
    return CheckResult(Sprintf("createInstance(%s)", FormatUid(cid)), r);
  }
  // Success with no object becomes an error, so a caller that gets no error can use *out without a
  // null check.
  if (obj == nullptr) {
    return Errorf("createInstance(%s): kResultOk with a null object", FormatUid(cid));
  }
  *out = obj;
  return {};
}

std::vector<std::string> FactoryFlagNames(int32_t flags) {
  std::vector<std::string> names;
  // Unsigned bits keep the test of bit 31 well defined. For flags 0x0A the loop yields
  // kLicenseCheck, then kComponentNonDiscardable.
  const auto bits = static_cast<uint32_t>(flags);
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t mask = uint32_t{1} << bit;
    if ((bits & mask) == 0) continue;
    const char* name = nullptr;
    for (const FlagName& f : kFactoryFlags) {
      if (static_cast<uint32_t>(f.bit) == mask) name = f.name;
    }
    names.push_back(name != nullptr ? std::string(name) : Sprintf("0x%08X", mask));
  }
  return names;
}

std::string FormatUid(const ::vst3::Uid& uid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  ::vst3::Uid words = uid;
  ::vst3::swapUidOrder(words.bytes);
  std::string s;
  s.reserve(32);
  for (uint8_t b : words.bytes) {
    // High half first: byte 0x3F adds '3' and then 'F', so 16 bytes make 32 digits.
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

}  // namespace corvex::hostlib
