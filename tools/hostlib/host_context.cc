/*
 * Supplies a host application object that plug-ins can ask for messages and attribute lists. A
 * create request picks a class by ID and returns a face whose table calls lead back to the owning
 * C++ object. Created objects start with one reference for the requester and delete themselves at
 * the last release, while the application itself is static and ignores counting. One live counter
 * rises at creation and falls at deletion, so a test can see whether everything was given back.
 */
#include "hostlib/host_context.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vst3/abi/iids.h"

namespace corvex::hostlib {

const ::vst3::Uid kIMessageIID = ::vst3::makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
const ::vst3::Uid kIAttributeListIID = ::vst3::makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);

namespace {

// Counts messages and standalone lists together: one of each gives 2. A list inside a message adds
// nothing of its own.
std::atomic<int64_t> gLive{0};

// Values by attribute ID; a list made alone is freed at its last release,
// one inside a message lives as long as the message.
class AttributeList {
 public:
  explicit AttributeList(bool standalone) : standalone_(standalone) {
    static const IAttributeListVtbl vtbl = {query,     addRef,    release,   setInt,    getInt,   setFloat,
                                            getFloat,  setString, getString, setBinary, getBinary};
    face_ = {&vtbl, this};
  }
  void* face() { return &face_; }

 private:
  struct Face {
    const IAttributeListVtbl* vtbl;
    AttributeList* owner;
  };
  static AttributeList* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out) {
    if (out == nullptr) return ::vst3::kInvalidArgument;
    *out = nullptr;
    if (!::vst3::kFUnknownIID.matches(iid) && !kIAttributeListIID.matches(iid)) return ::vst3::kNoInterface;
    addRef(self);
    *out = self;
    return ::vst3::kResultOk;
  }
  static uint32_t addRef(void* self) { return ++of(self)->refs_; }
  static uint32_t release(void* self) {
    AttributeList* l = of(self);
    // The decremented value is kept in n, so this call's own result decides deletion and can still
    // be returned after the object is gone.
    const uint32_t n = --l->refs_;
    // An embedded list may reach 0 here without being deleted, since its message owns the storage.
    if (n == 0 && l->standalone_) {
      --gLive;
      delete l;
    }
    return n;
  }
  static ::vst3::tresult setInt(void* self, const char* id, int64_t v) {
    if (id == nullptr) return ::vst3::kInvalidArgument;
    // Each value type has its own map, so one ID can hold an integer and a float at once; setting
    // the same type again replaces the value.
    of(self)->ints_[id] = v;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult getInt(void* self, const char* id, int64_t* v) {
    if (id == nullptr || v == nullptr) return ::vst3::kInvalidArgument;
    auto& m = of(self)->ints_;
    auto it = m.find(id);
    // A missing ID leaves *v untouched, and an ID stored only as another type counts as missing.
    if (it == m.end()) return ::vst3::kResultFalse;
    *v = it->second;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult setFloat(void* self, const char* id, double v) {
    if (id == nullptr) return ::vst3::kInvalidArgument;
    of(self)->floats_[id] = v;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult getFloat(void* self, const char* id, double* v) {
    if (id == nullptr || v == nullptr) return ::vst3::kInvalidArgument;
    auto& m = of(self)->floats_;
    auto it = m.find(id);
    if (it == m.end()) return ::vst3::kResultFalse;
    *v = it->second;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult setString(void* self, const char* id, const ::vst3::char16* text) {
    if (id == nullptr || text == nullptr) return ::vst3::kInvalidArgument;
    size_t n = 0;
    while (text[n] != 0) ++n;
    of(self)->strings_[id] = std::u16string(text, n);
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult getString(void* self, const char* id, ::vst3::char16* text, uint32_t sizeInBytes) {
    if (id == nullptr || text == nullptr) return ::vst3::kInvalidArgument;
    auto& m = of(self)->strings_;
    auto it = m.find(id);
    if (it == m.end()) return ::vst3::kResultFalse;
    // The size arrives in bytes: 10 bytes hold 5 units, so at most 4 units of text are copied and
    // the terminator takes the last. Longer text is cut and still answers kResultOk.
    const size_t room = sizeInBytes / sizeof(::vst3::char16);
    // With no room at all, room - 1 below would wrap to a huge count.
    if (room == 0) return ::vst3::kInvalidArgument;
    const size_t n = std::min(room - 1, it->second.size());
    std::memcpy(text, it->second.data(), n * sizeof(::vst3::char16));
    text[n] = 0;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult setBinary(void* self, const char* id, const void* data, uint32_t size) {
    if (id == nullptr || (data == nullptr && size > 0)) return ::vst3::kInvalidArgument;
    const auto* p = static_cast<const uint8_t*>(data);
    of(self)->binaries_[id] = std::vector<uint8_t>(p, p + size);
    return ::vst3::kResultOk;
  }
  // Lends the list's own storage instead of copying it: the pointer holds until the same ID is set
  // again or the list is destroyed.
  static ::vst3::tresult getBinary(void* self, const char* id, const void** data, uint32_t* size) {
    if (id == nullptr || data == nullptr || size == nullptr) return ::vst3::kInvalidArgument;
    auto& m = of(self)->binaries_;
    auto it = m.find(id);
    if (it == m.end()) return ::vst3::kResultFalse;
    *data = it->second.data();
    *size = static_cast<uint32_t>(it->second.size());
    return ::vst3::kResultOk;
  }

  Face face_;
  std::atomic<uint32_t> refs_{1};
  bool standalone_;
  std::map<std::string, int64_t> ints_;
  std::map<std::string, double> floats_;
  std::map<std::string, std::u16string> strings_;
  std::map<std::string, std::vector<uint8_t>> binaries_;
};

// Carries an ID and an embedded attribute list. References taken on the list do not keep the
// message alive, so a plug-in must hold the message while it uses the attributes.
class Message {
 public:
  Message() : attributes_(false) {
    static const IMessageVtbl vtbl = {query, addRef, release, getMessageID, setMessageID, getAttributes};
    face_ = {&vtbl, this};
  }
  void* face() { return &face_; }

 private:
  struct Face {
    const IMessageVtbl* vtbl;
    Message* owner;
  };
  static Message* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out) {
    if (out == nullptr) return ::vst3::kInvalidArgument;
    *out = nullptr;
    if (!::vst3::kFUnknownIID.matches(iid) && !kIMessageIID.matches(iid)) return ::vst3::kNoInterface;
    addRef(self);
    *out = self;
    return ::vst3::kResultOk;
  }
  static uint32_t addRef(void* self) { return ++of(self)->refs_; }
  static uint32_t release(void* self) {
    Message* m = of(self);
    const uint32_t n = --m->refs_;
    if (n == 0) {
      --gLive;
      delete m;
    }
    return n;
  }
  // Borrowed text, valid until setMessageID changes it or the message is deleted.
  static const char* getMessageID(void* self) { return of(self)->id_.c_str(); }
  // Null is stored as empty text, because assigning a null char pointer to std::string is
  // undefined.
  static void setMessageID(void* self, const char* id) { of(self)->id_ = id != nullptr ? id : ""; }
  // No reference is added, so the caller does not release what it gets here.
  static void* getAttributes(void* self) { return of(self)->attributes_.face(); }

  Face face_;
  std::atomic<uint32_t> refs_{1};
  std::string id_;
  AttributeList attributes_;
};

struct HostApplication {
  const IHostApplicationVtbl* vtbl;
};

::vst3::tresult hostQuery(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  *out = nullptr;
  if (!::vst3::kFUnknownIID.matches(iid) && !::vst3::kIHostApplicationIID.matches(iid)) return ::vst3::kNoInterface;
  *out = self;
  return ::vst3::kResultOk;
}
uint32_t hostAddRef(void*) { return 1; }
uint32_t hostRelease(void*) { return 1; }
::vst3::tresult hostName(void*, ::vst3::char16* name) {
  if (name == nullptr) return ::vst3::kInvalidArgument;
  for (size_t i = 0;; ++i) {
    // The zero unit is copied before the loop ends, so the caller's buffer needs room for the name
    // and its terminator.
    name[i] = static_cast<::vst3::char16>(kHostName[i]);
    if (kHostName[i] == 0) break;
  }
  return ::vst3::kResultOk;
}
::vst3::tresult hostCreate(void*, const uint8_t* cid, const uint8_t* iid, void** obj) {
  if (obj == nullptr) return ::vst3::kInvalidArgument;
  *obj = nullptr;
  // Hosts answer for the class ID; the interface must match it.
  if (kIMessageIID.matches(cid) && kIMessageIID.matches(iid)) {
    ++gLive;
    *obj = (new Message())->face();
    return ::vst3::kResultOk;
  }
  if (kIAttributeListIID.matches(cid) && kIAttributeListIID.matches(iid)) {
    ++gLive;
    *obj = (new AttributeList(true))->face();
    return ::vst3::kResultOk;
  }
  return ::vst3::kNoInterface;
}

}  // namespace

::vst3::FUnknown* HostContext() {
  static const IHostApplicationVtbl vtbl = {hostQuery, hostAddRef, hostRelease, hostName, hostCreate};
  // One static object serves every caller, which is why its counting calls can return a constant.
  // The cast below relies on the table pointer being the first member.
  static HostApplication host = {&vtbl};
  return reinterpret_cast<::vst3::FUnknown*>(&host);
}

int64_t LiveMessages() { return gLive.load(); }

}  // namespace corvex::hostlib
