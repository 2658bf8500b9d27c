// A host's IBStream over a byte vector, with failures a test can switch on:
// short reads and writes, failing read/write/seek/tell, a read that claims
// more than it was asked for.
//
//   hostlib::MemoryStream stream;
//   component->vtbl->getState(component, stream.face());
//   stream.bytes()  ... the blob
//   stream.rewind();
//   component->vtbl->setState(component, stream.face());
//
// The reference count is only counted; the object lives as long as the test
// keeps it. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/stream.h"

namespace corvex::hostlib {

class MemoryStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes = {});
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  ::vst3::IBStream* face() { return &face_.face; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  int64_t position() const { return position_; }
  void rewind() { position_ = 0; }
  void setPosition(int64_t position) { position_ = position; }

  // Injected behaviour; 0 / kResultOk leaves the call alone.
  int32_t maxReadChunk = 0;        // a read gives at most this many bytes
  int32_t maxWriteChunk = 0;       // a write takes at most this many bytes
  ::vst3::tresult readResult = ::vst3::kResultOk;
  ::vst3::tresult writeResult = ::vst3::kResultOk;
  ::vst3::tresult seekResult = ::vst3::kResultOk;
  ::vst3::tresult tellResult = ::vst3::kResultOk;
  int32_t overreport = 0;  // added to the count a read reports

  int32_t readCalls = 0;
  int32_t writeCalls = 0;
  int32_t references() const { return references_; }

 private:
  struct Face {
    ::vst3::IBStream face;
    MemoryStream* owner;
  };
  static const ::vst3::IBStreamVtbl table_;
  static MemoryStream* of(void* self);
  static ::vst3::tresult query(void* self, const uint8_t* iid, void** out);
  static uint32_t addRef(void* self);
  static uint32_t release(void* self);
  static ::vst3::tresult read(void* self, void* buffer, int32_t count, int32_t* got);
  static ::vst3::tresult write(void* self, void* buffer, int32_t count, int32_t* put);
  static ::vst3::tresult seek(void* self, int64_t pos, int32_t mode, int64_t* result);
  static ::vst3::tresult tell(void* self, int64_t* pos);

  Face face_;
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int32_t references_ = 0;
};

}  // namespace corvex::hostlib
