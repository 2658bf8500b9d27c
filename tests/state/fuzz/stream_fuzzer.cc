// libFuzzer target: the framework's adapter of a host stream (ReadAll and
// Read) against a host stream whose every call the input scripts. Byte 0
// holds flags (bit 0: tell works, bit 1: seek works, bit 2: the stream may
// lie, bit 3: Read calls instead of ReadAll), byte 1 the start position,
// byte 2 the script length (0 to 63); the script follows, then the content.
// Each read takes the next script byte: a full read, a short one, a failure
// or, on a lying stream, a count above the one asked or below 0. Beyond the
// sanitizers' own checks it insists that
//   - an error comes with no bytes, and a failed read always ends in one;
//   - from an honest stream the bytes are the content from the start
//     position on: all of it when tell and seek work (short reads
//     included), else a prefix;
//   - Read never reports more than its buffer holds.
// Build with -DCORVEX_SANITIZE=fuzzer-no-link,address,undefined (clang).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vst3/abi/stream.h"
#include "vst3/stream.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "stream fuzzer: %s\n", what);
  std::abort();
}

struct ScriptedStream {
  struct Face {
    const ::vst3::IBStreamVtbl* vtbl;
    ScriptedStream* owner;
  };
  static ScriptedStream* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void*, const uint8_t*, void**) { return ::vst3::kNoInterface; }
  static uint32_t ref(void*) { return 1; }

  static ::vst3::tresult read(void* self, void* buffer, int32_t n, int32_t* got) {
    ScriptedStream* s = of(self);
    const uint8_t op = s->next < s->script.size() ? s->script[s->next++] : 0;
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(s->content.size()) - s->position);
    int32_t count = static_cast<int32_t>(std::min<int64_t>(n, left));
    switch (op % 8) {
      case 4:  // short
        count = std::min(count, static_cast<int32_t>(op >> 3) + 1);
        break;
      case 5:  // failure
        s->failed = true;
        return op & 8 ? ::vst3::kResultFalse : ::vst3::kInternalError;
      case 6:
      case 7:
        if (!s->mayLie) break;
        // Writes what it may, reports more than asked or a negative count.
        if (count > 0) std::memcpy(buffer, s->content.data() + s->position, static_cast<size_t>(count));
        s->position += count;
        s->lied = true;
        if (got) *got = op % 8 == 6 ? n + 1 + (op >> 3) : -1 - (op >> 3);
        return ::vst3::kResultOk;
      default:
        break;
    }
    if (count > 0) std::memcpy(buffer, s->content.data() + s->position, static_cast<size_t>(count));
    s->position += count;
    if (count < n) s->shortRead = true;
    if (got) *got = count;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult write(void*, void*, int32_t, int32_t*) { return ::vst3::kResultFalse; }
  static ::vst3::tresult seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
    ScriptedStream* s = of(self);
    if (!s->seekWorks) return ::vst3::kNotImplemented;
    const int64_t size = static_cast<int64_t>(s->content.size());
    int64_t to = mode == ::vst3::kIBSeekEnd ? size + pos : mode == ::vst3::kIBSeekCur ? s->position + pos : pos;
    to = std::clamp<int64_t>(to, 0, size);
    s->position = to;
    if (result) *result = to;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult tell(void* self, int64_t* pos) {
    ScriptedStream* s = of(self);
    if (!s->tellWorks) return ::vst3::kNotImplemented;
    *pos = s->position;
    return ::vst3::kResultOk;
  }
  static constexpr ::vst3::IBStreamVtbl kVtbl = {query, ref, ref, read, write, seek, tell};

  Face face{&kVtbl, this};
  std::vector<uint8_t> content, script;
  size_t next = 0;
  int64_t position = 0;
  bool tellWorks = false, seekWorks = false, mayLie = false;
  bool failed = false, lied = false, shortRead = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  ScriptedStream s;
  s.tellWorks = data[0] & 1;
  s.seekWorks = data[0] & 2;
  s.mayLie = data[0] & 4;
  const bool readCalls = data[0] & 8;
  const size_t scriptLength = std::min<size_t>(data[2] % 64, size - 3);
  s.script.assign(data + 3, data + 3 + scriptLength);
  s.content.assign(data + 3 + scriptLength, data + size);
  const int64_t start = std::min<int64_t>(data[1], static_cast<int64_t>(s.content.size()));
  s.position = start;
  const std::vector<uint8_t> rest(s.content.begin() + start, s.content.end());

  auto wrapper = corvex::vst3::NewStreamWrapper(&s.face);
  if (!wrapper) fail("no wrapper for a stream");
  if (readCalls) {
    // Reads into buffers of 1 to 16 bytes, sized by the content, until the
    // stream ends or fails.
    std::vector<uint8_t> got;
    for (int call = 0; call < 4096; ++call) {
      std::vector<uint8_t> buffer(1 + (s.content.size() + static_cast<size_t>(call)) % 16);
      auto [n, err] = wrapper->Read(buffer);
      if (n > buffer.size()) fail("Read reported more than its buffer");
      if (err) {
        if (n != 0) fail("Read failed with bytes");
        break;
      }
      if (n == 0) break;
      got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
    if (!s.lied && !std::equal(got.begin(), got.end(), rest.begin(), rest.begin() + static_cast<ptrdiff_t>(std::min(got.size(), rest.size())))) {
      fail("Read gave bytes the stream does not hold");
    }
    if (!s.lied && got.size() > rest.size()) fail("Read gave more than the stream holds");
    return 0;
  }

  auto [bytes, err] = wrapper->ReadAll();
  if (err && !bytes.empty()) fail("an error with bytes");
  if (s.failed && !err) fail("a failed read was not reported");
  if (s.lied || s.failed) return 0;
  if (err) fail("an honest stream gave an error");
  if (bytes.size() > rest.size() || !std::equal(bytes.begin(), bytes.end(), rest.begin())) {
    fail("the bytes are not the stream's content from the start position");
  }
  if (s.tellWorks && s.seekWorks && bytes != rest) fail("a seekable stream was not read to its end");
  return 0;
}
