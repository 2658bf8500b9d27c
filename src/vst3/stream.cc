/*
 * Wraps a borrowed host stream so that tresult codes and bad byte counts come back as error values
 * beside the result. Read, Write, Seek and Tell each make at most one host call and keep no state
 * beyond the pointer, so the position lives in the host's stream and moves between calls. ReadAll
 * builds on them: it measures the rest of the stream by seeking to the end and back, and falls to
 * readAllChunked when the host cannot do that.
 */
#include "vst3/stream.h"

#include <limits>

#include "base/format.h"
#include "vst3/objects/stream_calls.h"
#include "vst3/abi/stream.h"
#include "vst3/errors.h"

namespace corvex::vst3 {

namespace {
// The host takes and returns byte counts as int32_t, so larger spans are clamped before the cast,
// which could otherwise turn negative.
constexpr size_t kMaxCall = std::numeric_limits<int32_t>::max();
Error nilStream() { return MakeError(ErrNilStream); }
Error streamFailure(const char* op, int32_t code) { return StreamError{op, code}.AsError(); }
}  // namespace

std::string StreamError::Message() const {
  // The cast prints the code's bit pattern: -1 shows as 0xFFFFFFFF.
  return Sprintf("vst3: stream %s failed with tresult 0x%08X", Op, static_cast<uint32_t>(Code));
}

Error StreamError::AsError() const { return Error::Wrapped(Message(), {MakeError(ErrStreamFailure)}); }

std::optional<StreamWrapper> NewStreamWrapper(void* stream) {
  if (stream == nullptr) return std::nullopt;
  return StreamWrapper(stream);
}

std::pair<size_t, Error> StreamWrapper::Read(std::span<uint8_t> buffer) const {
  if (!ok()) return {0, nilStream()};
  // An empty span succeeds without reaching the host, so a count of 0 means end of data only for a
  // non-empty buffer.
  if (buffer.empty()) return {0, Error()};
  int32_t ask = static_cast<int32_t>(buffer.size() < kMaxCall ? buffer.size() : kMaxCall);
  int32_t got = 0;
  int32_t r = stream_read(stream_, buffer.data(), ask, &got);
  if (r != ::vst3::kResultOk) return {0, streamFailure("read", r)};
  if (got < 0) return {0, MakeError(ErrInvalidLength)};
  // More than asked would point past our buffer: a failed read.
  if (got > ask) return {0, MakeError(ErrInvalidLength)};
  return {static_cast<size_t>(got), Error()};
}

std::pair<size_t, Error> StreamWrapper::Write(std::span<const uint8_t> bytes) const {
  if (!ok()) return {0, nilStream()};
  if (bytes.empty()) return {0, Error()};
  int32_t ask = static_cast<int32_t>(bytes.size() < kMaxCall ? bytes.size() : kMaxCall);
  int32_t put = 0;
  int32_t r = stream_write(stream_, bytes.data(), ask, &put);
  if (r != ::vst3::kResultOk) return {0, streamFailure("write", r)};
  if (put < 0) return {0, MakeError(ErrInvalidLength)};
  // Also catches the clamp: a 3 GiB span asks for 2147483647 bytes, and even if all are written
  // the caller gets that count with ErrShortWrite.
  if (static_cast<size_t>(put) != bytes.size()) return {static_cast<size_t>(put), MakeError(ErrShortWrite)};
  return {static_cast<size_t>(put), Error()};
}

std::pair<int64_t, Error> StreamWrapper::Seek(int64_t position, int32_t mode) const {
  if (!ok()) return {0, nilStream()};
  int64_t result = 0;
  int32_t r = stream_seek(stream_, position, mode, &result);
  if (r != ::vst3::kResultOk) return {0, streamFailure("seek", r)};
  return {result, Error()};
}

std::pair<int64_t, Error> StreamWrapper::Tell() const {
  if (!ok()) return {0, nilStream()};
  int64_t position = 0;
  int32_t r = stream_tell(stream_, &position);
  if (r != ::vst3::kResultOk) return {0, streamFailure("tell", r)};
  return {position, Error()};
}

std::pair<std::vector<uint8_t>, Error> StreamWrapper::ReadAll() const {
  if (!ok()) return {{}, nilStream()};
  auto [start, tellErr] = Tell();
  if (tellErr) return readAllChunked();
  auto [end, endErr] = Seek(0, ::vst3::kIBSeekEnd);
  if (endErr) return readAllChunked();
  // Counts from the current position: start 100 and end 1100 give 1000 bytes.
  int64_t length = end - start;
  // Nothing left, but the seek to the end moved the stream, so it is put back at start.
  if (length <= 0) {
    auto [pos, err] = Seek(start, ::vst3::kIBSeekSet);
    (void)pos;
    return {{}, err};
  }
  if (length > kMaxStreamState) return {{}, MakeError(ErrInvalidLength)};
  if (auto [pos, err] = Seek(start, ::vst3::kIBSeekSet); err) {
    (void)pos;
    return readAllChunked();  // from wherever the stream now is
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  size_t have = 0;
  // The host may deliver less than asked, so reading goes on until the buffer is full or a read
  // gives 0; the resize then trims the unfilled tail.
  while (have < bytes.size()) {
    auto [got, err] = Read(std::span<uint8_t>(bytes).subspan(have));
    if (err) return {{}, err};
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return {std::move(bytes), Error()};
}

std::pair<std::vector<uint8_t>, Error> StreamWrapper::readAllChunked() const {
  std::vector<uint8_t> bytes;
  for (;;) {
    size_t have = bytes.size();
    bytes.resize(have + kStreamChunk);
    auto [got, err] = Read(std::span<uint8_t>(bytes).subspan(have, kStreamChunk));
    if (err) return {{}, err};
    bytes.resize(have + got);
    // Checked after each chunk, so the buffer passes the limit by one chunk at most; exactly
    // kMaxStreamState bytes are still accepted.
    if (static_cast<int64_t>(bytes.size()) > kMaxStreamState) return {{}, MakeError(ErrInvalidLength)};
    if (got < kStreamChunk) break;
  }
  return {std::move(bytes), Error()};
}

}  // namespace corvex::vst3
