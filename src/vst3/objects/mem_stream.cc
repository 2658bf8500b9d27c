/*
 * Implements a byte stream in memory as a plain struct whose first field points to a static table
 * of the functions below. Reads and writes share one position: a read stops at the size, while a
 * write past the capacity first grows the buffer. Seeking only moves the position, even beyond the
 * end, and the gap becomes part of the stream at the next non-empty write. The struct and its
 * buffer come from the C allocator and are freed together by the last release.
 */
#include "vst3/objects/mem_stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "vst3/abi/iids.h"

namespace {

// Filled by position, so the order here has to match the fields of IBStreamVtbl.
const vst3::IBStreamVtbl memStreamVtbl = {memStreamQueryInterface, memStreamAddRef, memStreamRelease, memStreamRead,
                                          memStreamWrite,          memStreamSeek,   memStreamTell};

memStream* of(void* self) { return static_cast<memStream*>(self); }

// Tested before each doubling, so a capacity of exactly 2^40 may still double to 2^41; a need
// above that is refused.
constexpr int64_t kMaxGrowth = int64_t{1} << 40;

// Grows to hold `need` bytes, doubling from the current capacity; the new
// part is zero-filled so gaps left by seeking read back as zeros.
vst3::tresult grow(memStream* s, int64_t need) {
  // A fresh stream starts at 64: a need of 200 goes 64, 128, 256, and 256 bytes are allocated.
  int64_t capacity = s->capacity > 0 ? s->capacity : 64;
  while (capacity < need) {
    if (capacity > kMaxGrowth) return vst3::kOutOfMemory;
    capacity *= 2;
  }
  auto* data = static_cast<uint8_t*>(std::realloc(s->data, static_cast<size_t>(capacity)));
  // A failed realloc leaves the old block valid and s->data still points to it, so the stream
  // keeps its contents.
  if (data == nullptr) return vst3::kOutOfMemory;
  std::memset(data + s->size, 0, static_cast<size_t>(capacity - s->size));
  s->data = data;
  s->capacity = capacity;
  return vst3::kResultOk;
}

}  // namespace

extern "C" {

memStream* memStreamNew(int32_t seekable) {
  // calloc leaves data null and size, capacity and position at 0, which grow takes as a stream
  // with no buffer yet.
  auto* s = static_cast<memStream*>(std::calloc(1, sizeof(memStream)));
  if (s == nullptr) return nullptr;
  s->vtbl = &memStreamVtbl;
  s->refCount = 1;
  s->seekable = seekable;
  return s;
}

vst3::tresult memStreamQueryInterface(void* self, const uint8_t* iid, void** out) {
  if (self == nullptr || out == nullptr) return vst3::kInvalidArgument;
  if (iid != nullptr && (std::memcmp(iid, vst3::kIBStreamIID.bytes, 16) == 0 ||
                         std::memcmp(iid, vst3::kFUnknownIID.bytes, 16) == 0)) {
    memStreamAddRef(self);
    *out = self;
    return vst3::kResultOk;
  }
  *out = nullptr;
  return vst3::kNoInterface;
}

uint32_t memStreamAddRef(void* self) {
  if (self == nullptr) return 0;
  return static_cast<uint32_t>(++of(self)->refCount);
}

uint32_t memStreamRelease(void* self) {
  if (self == nullptr) return 0;
  memStream* s = of(self);
  if (s->refCount == 1) {
    std::free(s->data);
    std::free(s);
    return 0;
  }
  return static_cast<uint32_t>(--s->refCount);
}

vst3::tresult memStreamRead(void* self, void* buffer, int32_t count, int32_t* read) {
  if (self == nullptr || count < 0 || (buffer == nullptr && count != 0)) return vst3::kInvalidArgument;
  memStream* s = of(self);
  // A position at or beyond size makes the read succeed with 0 bytes. With size 10 and position 8,
  // a request for 4 copies 2.
  int64_t available = s->size > s->position ? s->size - s->position : 0;
  int64_t n = available < count ? available : count;
  if (n > 0) std::memcpy(buffer, s->data + s->position, static_cast<size_t>(n));
  s->position += n;
  if (read != nullptr) *read = static_cast<int32_t>(n);
  return vst3::kResultOk;
}

vst3::tresult memStreamWrite(void* self, void* bytes, int32_t count, int32_t* written) {
  if (self == nullptr || count < 0 || (bytes == nullptr && count != 0)) return vst3::kInvalidArgument;
  memStream* s = of(self);
  // An empty write changes neither size nor position, so it does not extend the stream after a
  // seek beyond the end.
  if (count > 0) {
    // Compared by subtraction, because position + count itself could overflow.
    if (s->position > std::numeric_limits<int64_t>::max() - count) return vst3::kOutOfMemory;
    int64_t end = s->position + count;
    if (end > s->capacity) {
      // Returns before position, size or *written change.
      if (vst3::tresult r = grow(s, end); r != vst3::kResultOk) return r;
    }
    std::memcpy(s->data + s->position, bytes, static_cast<size_t>(count));
    s->position = end;
    if (end > s->size) s->size = end;
  }
  if (written != nullptr) *written = count;
  return vst3::kResultOk;
}

vst3::tresult memStreamSeek(void* self, int64_t position, int32_t mode, int64_t* result) {
  if (self == nullptr) return vst3::kInvalidArgument;
  memStream* s = of(self);
  if (!s->seekable) return vst3::kNotImplemented;
  int64_t base = 0;
  switch (mode) {
    case vst3::kIBSeekSet: base = 0; break;
    case vst3::kIBSeekCur: base = s->position; break;
    case vst3::kIBSeekEnd: base = s->size; break;
    default: return vst3::kInvalidArgument;
  }
  int64_t target = 0;
  // From the end of a 10-byte stream, -4 gives 6 and -11 is refused with the position unchanged.
  if (__builtin_add_overflow(base, position, &target) || target < 0) return vst3::kInvalidArgument;
  s->position = target;
  if (result != nullptr) *result = target;
  return vst3::kResultOk;
}

vst3::tresult memStreamTell(void* self, int64_t* position) {
  if (self == nullptr || position == nullptr) return vst3::kInvalidArgument;
  memStream* s = of(self);
  if (!s->seekable) return vst3::kNotImplemented;
  *position = s->position;
  return vst3::kResultOk;
}

}  // extern "C"
