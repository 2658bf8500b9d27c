/*
 * Serves IBStream calls from a byte vector and one shared position. Callers hold a pointer to the
 * embedded face; the table functions cast it back to Face and follow owner to the MemoryStream.
 * read and write start at the position and advance it by the bytes really moved, so reading back
 * what was written needs a rewind first.
 */
#include "hostlib/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "vst3/abi/iids.h"

namespace corvex::hostlib {

const ::vst3::IBStreamVtbl MemoryStream::table_ = {query, addRef, release, read, write, seek, tell};

MemoryStream::MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
  face_.face.vtbl = &table_;
  face_.owner = this;
}

// The cast holds because face is the first member of Face, so both share one address.
MemoryStream* MemoryStream::of(void* self) { return static_cast<Face*>(self)->owner; }

::vst3::tresult MemoryStream::query(void* self, const uint8_t* iid, void** out) {
  if (out == nullptr) return ::vst3::kInvalidArgument;
  if (std::memcmp(iid, ::vst3::kIBStreamIID.bytes, 16) == 0 || std::memcmp(iid, ::vst3::kFUnknownIID.bytes, 16) == 0) {
    addRef(self);
    *out = self;
    return ::vst3::kResultOk;
  }
  *out = nullptr;
  return ::vst3::kNoInterface;
}

uint32_t MemoryStream::addRef(void* self) { return static_cast<uint32_t>(++of(self)->references_); }
uint32_t MemoryStream::release(void* self) { return static_cast<uint32_t>(--of(self)->references_); }

::vst3::tresult MemoryStream::read(void* self, void* buffer, int32_t count, int32_t* got) {
  MemoryStream* s = of(self);
  ++s->readCalls;
  if (s->readResult != ::vst3::kResultOk) return s->readResult;
  if (count < 0) return ::vst3::kInvalidArgument;
  // A position past the end gives 0, not a negative count: the read succeeds with no bytes.
  int64_t available = std::max<int64_t>(static_cast<int64_t>(s->bytes_.size()) - s->position_, 0);
  int64_t n = std::min<int64_t>(available, count);
  if (s->maxReadChunk > 0) n = std::min<int64_t>(n, s->maxReadChunk);
  if (n > 0) std::memcpy(buffer, s->bytes_.data() + s->position_, static_cast<size_t>(n));
  s->position_ += n;
  // overreport changes only the reported count; the position has moved by the real n.
  if (got != nullptr) *got = static_cast<int32_t>(n) + s->overreport;
  return ::vst3::kResultOk;
}

::vst3::tresult MemoryStream::write(void* self, void* buffer, int32_t count, int32_t* put) {
  MemoryStream* s = of(self);
  ++s->writeCalls;
  if (s->writeResult != ::vst3::kResultOk) return s->writeResult;
  if (count < 0) return ::vst3::kInvalidArgument;
  int32_t n = s->maxWriteChunk > 0 ? std::min(count, s->maxWriteChunk) : count;
  auto end = static_cast<size_t>(s->position_ + n);
  // Grows but never shrinks: with 10 bytes and position 12, writing 3 resizes to 15 and leaves
  // bytes 10 and 11 zero.
  if (end > s->bytes_.size()) s->bytes_.resize(end);
  if (n > 0) std::memcpy(s->bytes_.data() + s->position_, buffer, static_cast<size_t>(n));
  s->position_ += n;
  if (put != nullptr) *put = n;
  return ::vst3::kResultOk;
}

::vst3::tresult MemoryStream::seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
  MemoryStream* s = of(self);
  if (s->seekResult != ::vst3::kResultOk) return s->seekResult;
  // An unknown mode yields -1, which the check below rejects. With 10 bytes, kIBSeekEnd and pos -4
  // land on 6; pos -12 would give -2, so it is refused and the position stays.
  int64_t base = mode == ::vst3::kIBSeekSet   ? 0
                 : mode == ::vst3::kIBSeekCur ? s->position_
                 : mode == ::vst3::kIBSeekEnd ? static_cast<int64_t>(s->bytes_.size())
                                              : -1;
  if (base < 0 || base + pos < 0) return ::vst3::kInvalidArgument;
  s->position_ = base + pos;
  if (result != nullptr) *result = s->position_;
  return ::vst3::kResultOk;
}

::vst3::tresult MemoryStream::tell(void* self, int64_t* pos) {
  MemoryStream* s = of(self);
  if (s->tellResult != ::vst3::kResultOk) return s->tellResult;
  if (pos == nullptr) return ::vst3::kInvalidArgument;
  *pos = s->position_;
  return ::vst3::kResultOk;
}

}  // namespace corvex::hostlib
