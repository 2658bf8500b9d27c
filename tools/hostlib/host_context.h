// The host context given to initialize: IHostApplication with the host's
// name and createInstance for IMessage and IAttributeList, so a component
// and its separate controller can message each other through
// IConnectionPoint (plug-ins of other frameworks ask the host for the
// message objects they send).
//
//   c->vtbl->initialize(c, hostlib::HostContext());
//
// One object for the whole process; it is never freed. The messages it makes
// are reference counted and die with their last release.
#pragma once

#include <cstdint>

#include "vst3/abi/funknown.h"
#include "vst3/abi/types.h"

namespace corvex::hostlib {

inline constexpr char kHostName[] = "corvex";

::vst3::FUnknown* HostContext();

// The message and attribute list faces, declared here because only the host
// side makes them.
struct IAttributeListVtbl {
  ::vst3::QueryInterfaceFn queryInterface;
  ::vst3::AddRefFn addRef;
  ::vst3::ReleaseFn release;
  ::vst3::tresult (*setInt)(void* self, const char* id, int64_t value);
  ::vst3::tresult (*getInt)(void* self, const char* id, int64_t* value);
  ::vst3::tresult (*setFloat)(void* self, const char* id, double value);
  ::vst3::tresult (*getFloat)(void* self, const char* id, double* value);
  ::vst3::tresult (*setString)(void* self, const char* id, const ::vst3::char16* text);
  ::vst3::tresult (*getString)(void* self, const char* id, ::vst3::char16* text, uint32_t sizeInBytes);
  ::vst3::tresult (*setBinary)(void* self, const char* id, const void* data, uint32_t size);
  ::vst3::tresult (*getBinary)(void* self, const char* id, const void** data, uint32_t* size);
};
static_assert(sizeof(IAttributeListVtbl) == 11 * sizeof(void*));

struct IMessageVtbl {
  ::vst3::QueryInterfaceFn queryInterface;
  ::vst3::AddRefFn addRef;
  ::vst3::ReleaseFn release;
  const char* (*getMessageID)(void* self);
  void (*setMessageID)(void* self, const char* id);
  void* (*getAttributes)(void* self);  // IAttributeList*, not counted
};
static_assert(sizeof(IMessageVtbl) == 6 * sizeof(void*));

struct IHostApplicationVtbl {
  ::vst3::QueryInterfaceFn queryInterface;
  ::vst3::AddRefFn addRef;
  ::vst3::ReleaseFn release;
  ::vst3::tresult (*getName)(void* self, ::vst3::char16* name /* String128 */);
  ::vst3::tresult (*createInstance)(void* self, const uint8_t* cid, const uint8_t* iid, void** obj);
};
static_assert(sizeof(IHostApplicationVtbl) == 5 * sizeof(void*));

extern const ::vst3::Uid kIMessageIID;
extern const ::vst3::Uid kIAttributeListIID;

// Messages made through HostContext and not yet released (for tests).
int64_t LiveMessages();

}  // namespace corvex::hostlib
