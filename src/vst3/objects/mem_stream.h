// An in-memory IBStream of the interface layer: a growable byte buffer with
// a read/write position. Not thread-safe (plain reference count): one thread
// at a time.
#pragma once

#include <cstdint>

#include "vst3/abi/stream.h"

extern "C" {

struct memStream {
  const vst3::IBStreamVtbl* vtbl;
  uint8_t* data;     // owned; capacity bytes, zero beyond size
  int64_t size;      // highest position ever written
  int64_t capacity;  // allocated length of data
  int64_t position;  // may lie beyond size
  int32_t refCount;  // 1 at creation
  int32_t seekable;  // non-zero: seek and tell are allowed
};

// A new empty stream with one reference, or null when out of memory.
memStream* memStreamNew(int32_t seekable);

vst3::tresult memStreamQueryInterface(void* self, const uint8_t* iid, void** out);
uint32_t memStreamAddRef(void* self);
uint32_t memStreamRelease(void* self);
vst3::tresult memStreamRead(void* self, void* buffer, int32_t count, int32_t* read);
vst3::tresult memStreamWrite(void* self, void* bytes, int32_t count, int32_t* written);
vst3::tresult memStreamSeek(void* self, int64_t position, int32_t mode, int64_t* result);
vst3::tresult memStreamTell(void* self, int64_t* position);

}  // extern "C"
