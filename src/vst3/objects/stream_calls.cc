/*
 * Forwards read, write, seek and tell to the matching entry of a stream's table and returns the
 * stream's own result. One look-up folds a null stream and a null table into a single null, so
 * each function has one pointer and one entry to test.
 */
#include "vst3/objects/stream_calls.h"

#include "vst3/abi/stream.h"

namespace {
const vst3::IBStreamVtbl* table(void* stream) {
  return stream ? static_cast<vst3::IBStream*>(stream)->vtbl : nullptr;
}
}  // namespace

extern "C" {

int32_t stream_read(void* stream, void* buffer, int32_t count, int32_t* read) {
  const vst3::IBStreamVtbl* t = table(stream);
  // Only the stream and its table are checked here; buffer, count and read go on as given, for the
  // stream to judge.
  if (t == nullptr || t->read == nullptr) return vst3::kInvalidArgument;
  return t->read(stream, buffer, count, read);
}

int32_t stream_write(void* stream, const void* bytes, int32_t count, int32_t* written) {
  const vst3::IBStreamVtbl* t = table(stream);
  if (t == nullptr || t->write == nullptr) return vst3::kInvalidArgument;
  // The table takes a non-const pointer; the host only reads the bytes.
  return t->write(stream, const_cast<void*>(bytes), count, written);
}

int32_t stream_seek(void* stream, int64_t position, int32_t mode, int64_t* result) {
  const vst3::IBStreamVtbl* t = table(stream);
  if (t == nullptr || t->seek == nullptr) return vst3::kInvalidArgument;
  return t->seek(stream, position, mode, result);
}

int32_t stream_tell(void* stream, int64_t* position) {
  const vst3::IBStreamVtbl* t = table(stream);
  if (t == nullptr || t->tell == nullptr) return vst3::kInvalidArgument;
  return t->tell(stream, position);
}

}  // extern "C"
