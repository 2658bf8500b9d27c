/*
 * Reads the optional factory interfaces by asking for one, using it and releasing it within the
 * same call. No face pointer is kept between calls or handed to the caller. Class details travel
 * through a zeroed local struct, and the output is written only after the result has been checked.
 */
#include "hostlib/factory_faces.h"

#include <cstring>
#include <vector>

#include "base/format.h"
#include "base/utf16.h"
#include "hostlib/factory.h"
#include "hostlib/result.h"
#include "vst3/abi/iids.h"

namespace corvex::hostlib {
namespace {

// The face for `iid`, with one reference; null without it.
void* face(::vst3::IPluginFactory* factory, const ::vst3::Uid& iid) {
  void* f = nullptr;
  // A result other than kResultOk hides whatever was written to f, so callers have one test for
  // absence and release only a non-null face.
  if (::vst3::queryInterface(factory, iid, &f) != ::vst3::kResultOk) return nullptr;
  return f;
}

}  // namespace

bool OffersFactory2(::vst3::IPluginFactory* factory) {
  void* f = face(factory, ::vst3::kIPluginFactory2IID);
  if (f != nullptr) ::vst3::release(f);
  // f serves only as a yes or no here; its reference is already given back, so it must not be
  // dereferenced.
  return f != nullptr;
}

bool OffersFactory3(::vst3::IPluginFactory* factory) {
  void* f = face(factory, ::vst3::kIPluginFactory3IID);
  if (f != nullptr) ::vst3::release(f);
  return f != nullptr;
}

Error GetClassInfo2(::vst3::IPluginFactory* factory, int32_t index, ClassInfo2* out) {
  auto* f = static_cast<::vst3::IPluginFactory2*>(face(factory, ::vst3::kIPluginFactory2IID));
  if (f == nullptr) return Error::New("the factory offers no IPluginFactory2");
  ::vst3::PClassInfo2 raw;
  std::memset(&raw, 0, sizeof raw);
  // The result is kept so the face can be released before the check; the error path and the
  // success path then both drop the reference.
  const ::vst3::tresult r = f->vtbl->getClassInfo2(f, index, &raw);
  ::vst3::release(f);
  if (Error err = CheckResult(Sprintf("getClassInfo2(%d)", index), r)) return err;
  out->classFlags = raw.classFlags;
  out->subCategories = FieldText(raw.subCategories, sizeof raw.subCategories);
  out->vendor = FieldText(raw.vendor, sizeof raw.vendor);
  out->version = FieldText(raw.version, sizeof raw.version);
  out->sdkVersion = FieldText(raw.sdkVersion, sizeof raw.sdkVersion);
  return Error();
}

Error GetClassInfoUnicode(::vst3::IPluginFactory* factory, int32_t index, ClassInfoUnicode* out) {
  auto* f = static_cast<::vst3::IPluginFactory3*>(face(factory, ::vst3::kIPluginFactory3IID));
  if (f == nullptr) return Error::New("the factory offers no IPluginFactory3");
  ::vst3::PClassInfoW raw;
  std::memset(&raw, 0, sizeof raw);
  const ::vst3::tresult r = f->vtbl->getClassInfoUnicode(f, index, &raw);
  ::vst3::release(f);
  if (Error err = CheckResult(Sprintf("getClassInfoUnicode(%d)", index), r)) return err;
  out->name = takeUTF16(raw.name);
  out->vendor = takeUTF16(raw.vendor);
  out->version = takeUTF16(raw.version);
  out->sdkVersion = takeUTF16(raw.sdkVersion);
  // Sub-categories are 8-bit text in this struct too, unlike its names and versions.
  out->subCategories = FieldText(raw.subCategories, sizeof raw.subCategories);
  out->classFlags = raw.classFlags;
  return Error();
}

std::vector<std::string> ClassFlagNames(uint32_t flags) {
  std::vector<std::string> names;
  // Shifting out bit 31 leaves 0, which ends the loop after 32 rounds.
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    if ((flags & bit) == 0) continue;
    if (bit == ::vst3::kDistributable) names.push_back("kDistributable");
    else if (bit == ::vst3::kSimpleModeSupported) names.push_back("kSimpleModeSupported");
    else names.push_back(Sprintf("0x%08X", bit));
  }
  return names;
}

}  // namespace corvex::hostlib
