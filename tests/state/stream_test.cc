// The adapter over a host IBStream, against hostlib's memory stream with
// injected failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "hostlib/memory_stream.h"
#include "vst3/objects/stream_calls.h"
#include "vst3/errors.h"
#include "vst3/stream.h"

namespace {

namespace cv = corvex::vst3;
using corvex::hostlib::MemoryStream;
using cv::NewStreamWrapper;
using Bytes = std::vector<uint8_t>;

// Byte i holds i modulo 256, since the uint8_t value wraps; longer inputs repeat the pattern.
Bytes counting(size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), uint8_t{0});
  return b;
}

TEST(StreamWrapper, NullStreamHasNoWrapper) { EXPECT_FALSE(NewStreamWrapper(nullptr).has_value()); }

TEST(StreamWrapper, StreamErrorMessageAndKind) {
  cv::StreamError e{"read", 1};
  EXPECT_EQ(e.Message(), "vst3: stream read failed with tresult 0x00000001");
  // kNoInterface is negative, so this checks that the result is printed as its unsigned 32-bit
  // pattern in eight hex digits.
  EXPECT_EQ((cv::StreamError{"tell", ::vst3::kNoInterface}.Message()),
            "vst3: stream tell failed with tresult 0xFFFFFFFF");
  EXPECT_TRUE(cv::IsKind(e.AsError(), cv::ErrStreamFailure));
}

TEST(StreamWrapper, ReadAllFromTheMiddleLeavesTheStreamAtItsEnd) {
  const Bytes all = counting(100);
  MemoryStream s(all);
  // ReadAll starts at the current position, not at the beginning: from 40 of 100 it returns the
  // last 60 bytes.
  s.setPosition(40);
  auto w = NewStreamWrapper(s.face());
  auto [bytes, err] = w->ReadAll();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(bytes, Bytes(all.begin() + 40, all.end()));
  EXPECT_EQ(s.position(), 100);
  s.setPosition(100);
  auto [none, err2] = w->ReadAll();
  EXPECT_FALSE(err2);
  EXPECT_TRUE(none.empty());
}

TEST(StreamWrapper, ShortReadsAreCollected) {
  MemoryStream s(counting(1000));
  // The host hands out at most 7 bytes per call, so 1000 bytes take many reads. With tell and seek
  // working, a short read must not be taken for the end.
  s.maxReadChunk = 7;
  auto [bytes, err] = NewStreamWrapper(s.face())->ReadAll();
  EXPECT_FALSE(err);
  EXPECT_EQ(bytes, counting(1000));
}

TEST(StreamWrapper, WithoutTellOrSeekReadsIn4KiBChunks) {
  struct Case {
    const char* broken;
    size_t size;
    int32_t reads;  // a full chunk is followed by another read
  };
  // Without a known size, a chunk that comes back less than full ends the loop. 5000 bytes take
  // 4096 + 904, two reads; 8192 take two full chunks and an empty third; an empty stream still
  // takes one read.
  for (Case c : {Case{"tell", 4096, 2}, Case{"tell", 5000, 2}, Case{"seek", 8192, 3}, Case{"seek", 0, 1},
                 Case{"tell", 100, 1}}) {
    MemoryStream s(counting(c.size));
    (std::string(c.broken) == "tell" ? s.tellResult : s.seekResult) = ::vst3::kNotImplemented;
    auto [bytes, err] = NewStreamWrapper(s.face())->ReadAll();
    EXPECT_FALSE(err) << c.broken << c.size;
    EXPECT_EQ(bytes, counting(c.size)) << c.broken << c.size;
    EXPECT_EQ(s.readCalls, c.reads) << c.broken << c.size;
  }
}

TEST(StreamWrapper, HostFailures) {
  MemoryStream s(counting(10));
  // kResultFalse counts as a failure here, although its value is the positive 1.
  s.readResult = ::vst3::kResultFalse;
  auto [bytes, err] = NewStreamWrapper(s.face())->ReadAll();
  EXPECT_EQ(err.Message(), "vst3: stream read failed with tresult 0x00000001");
  EXPECT_TRUE(cv::IsKind(err, cv::ErrStreamFailure));

  MemoryStream over(counting(10));
  over.overreport = 5;
  EXPECT_TRUE(cv::IsKind(NewStreamWrapper(over.face())->ReadAll().second, cv::ErrInvalidLength))
      << "a host that claims more than asked is a failed read";

  MemoryStream out;
  auto w = NewStreamWrapper(out.face());
  // The host takes 3 of the 8 bytes. Write reports those 3 beside the error and does not go on
  // with the other 5.
  out.maxWriteChunk = 3;
  auto [put, shortErr] = w->Write(counting(8));
  EXPECT_EQ(put, 3u);
  EXPECT_TRUE(cv::IsKind(shortErr, cv::ErrShortWrite));
  out.writeResult = ::vst3::kInternalError;
  EXPECT_EQ(w->Write(counting(8)).second.Message(), "vst3: stream write failed with tresult 0x00000004");
  int32_t calls = out.writeCalls;
  EXPECT_FALSE(w->Write({}).second) << "an empty write asks nothing of the host";
  EXPECT_EQ(out.writeCalls, calls);
}

// A stream of zeros that is `length` bytes long without holding them; with
// `seekable` false it answers neither tell nor seek, and with a length of
// -1 it never ends.
struct VirtualStream {
  // The table pointer has to come first, because stream() passes this struct off as an IBStream.
  // The owner behind it leads the static functions back to the object.
  struct Face {
    const ::vst3::IBStreamVtbl* vtbl;
    VirtualStream* owner;
  };
  static VirtualStream* of(void* self) { return static_cast<Face*>(self)->owner; }
  static ::vst3::tresult query(void*, const uint8_t*, void**) { return ::vst3::kNoInterface; }
  // Fills both the addRef and the release slot. The stream lives on the test's stack, so nothing
  // is counted or freed.
  static uint32_t ref(void*) { return 1; }
  static ::vst3::tresult read(void* self, void* buffer, int32_t n, int32_t* got) {
    VirtualStream* s = of(self);
    ++s->reads;
    // An endless stream always has the n bytes asked for. Otherwise the rest is clamped at 0, so a
    // position beyond the end yields an empty read and not a negative count for memset.
    int64_t left = s->length < 0 ? n : std::max<int64_t>(0, s->length - s->position);
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(n, left));
    std::memset(buffer, 0, static_cast<size_t>(count));
    s->position += count;
    if (got) *got = count;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult write(void*, void*, int32_t, int32_t*) { return ::vst3::kResultFalse; }
  static ::vst3::tresult seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
    VirtualStream* s = of(self);
    if (!s->seekable) return ::vst3::kNotImplemented;
    // An end seek adds to the length and a current seek to the position; any other mode takes pos
    // as absolute.
    s->position = mode == ::vst3::kIBSeekEnd ? s->length + pos : mode == ::vst3::kIBSeekCur ? s->position + pos : pos;
    if (result) *result = s->position;
    return ::vst3::kResultOk;
  }
  static ::vst3::tresult tell(void* self, int64_t* pos) {
    VirtualStream* s = of(self);
    if (!s->seekable) return ::vst3::kNotImplemented;
    *pos = s->position;
    return ::vst3::kResultOk;
  }
  static constexpr ::vst3::IBStreamVtbl kVtbl = {query, ref, ref, read, write, seek, tell};

  // Holds the address of this very object, so a copied VirtualStream would still act on the one it
  // was copied from.
  Face face{&kVtbl, this};
  int64_t length = 0;
  int64_t position = 0;
  bool seekable = true;
  int64_t reads = 0;
  ::vst3::IBStream* stream() { return reinterpret_cast<::vst3::IBStream*>(&face); }
};

TEST(StreamWrapper, AStateAbove256MiBIsRefusedInBoundedMemory) {
  VirtualStream seekable;
  seekable.position = 1000;
  // From position 1000, what is left is exactly one byte more than the limit.
  seekable.length = 1000 + cv::kMaxStreamState + 1;
  auto [none, err] = NewStreamWrapper(seekable.stream())->ReadAll();
  EXPECT_TRUE(cv::IsKind(err, cv::ErrInvalidLength)) << err.Message();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(seekable.reads, 0) << "refused before any read";

  // Reading 256 MiB takes seconds under ThreadSanitizer, which has nothing
  // to look at here (one thread): the other builds run it.
#if !defined(__SANITIZE_THREAD__)
  VirtualStream endless;
  // With no tell or seek the size cannot be learned beforehand, so the limit has to be enforced
  // while reading. In 4 KiB chunks, 256 MiB are 65536 reads, and the next one goes over.
  endless.seekable = false;
  endless.length = -1;
  auto [nothing, endlessErr] = NewStreamWrapper(endless.stream())->ReadAll();
  EXPECT_TRUE(cv::IsKind(endlessErr, cv::ErrInvalidLength)) << endlessErr.Message();
  // A refusal returns no bytes, not even those already read.
  EXPECT_TRUE(nothing.empty());
  // It stops one chunk past the limit: it never keeps more than that.
  EXPECT_EQ(endless.reads, cv::kMaxStreamState / static_cast<int64_t>(cv::kStreamChunk) + 1);
#endif
}

TEST(StreamCalls, NullObjectsTablesAndSlotsAreRefused) {
  int32_t n = 0;
  int64_t pos = 0;
  uint8_t buf[4];
  // The three levels are tried in turn: no object, an object without a table, and a table whose
  // slots are all null. Each has to be caught before the call through the slot.
  EXPECT_EQ(stream_read(nullptr, buf, 4, &n), ::vst3::kInvalidArgument);
  ::vst3::IBStream noTable{nullptr};
  EXPECT_EQ(stream_write(&noTable, buf, 4, &n), ::vst3::kInvalidArgument);
  ::vst3::IBStreamVtbl empty{};
  ::vst3::IBStream noSlots{&empty};
  EXPECT_EQ(stream_seek(&noSlots, 0, 0, &pos), ::vst3::kInvalidArgument);
  EXPECT_EQ(stream_tell(&noSlots, &pos), ::vst3::kInvalidArgument);
}

}  // namespace
