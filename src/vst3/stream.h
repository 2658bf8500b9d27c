// The framework's side of a host IBStream: calls through the interface
// layer's stream helpers and turns host results into error values.
//
// A StreamWrapper lives for one entry-function call and borrows the stream
// (no addRef, no release). Main thread, like the state calls it serves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace corvex::vst3 {

// A failed host stream call; its error matches ErrStreamFailure.
struct StreamError {
  std::string Op;  // "read", "write", "seek" or "tell"
  int32_t Code = 0;

  std::string Message() const;
  Error AsError() const;
};

// The largest state read from a host stream.
inline constexpr int64_t kMaxStreamState = int64_t{256} << 20;
inline constexpr size_t kStreamChunk = 4096;

class StreamWrapper {
 public:
  // Read at most 2^31-1 bytes; fewer is normal, 0 means no more data.
  std::pair<size_t, Error> Read(std::span<uint8_t> buffer) const;
  // Writes in one host call; a short write gives ErrShortWrite.
  std::pair<size_t, Error> Write(std::span<const uint8_t> bytes) const;
  std::pair<int64_t, Error> Seek(int64_t position, int32_t mode) const;
  std::pair<int64_t, Error> Tell() const;
  // Everything from the current position to the end; sized once from
  // tell/seek, read in 4 KiB chunks when the host cannot tell or seek.
  std::pair<std::vector<uint8_t>, Error> ReadAll() const;

 private:
  friend std::optional<StreamWrapper> NewStreamWrapper(void* stream);
  explicit StreamWrapper(void* stream) : stream_(stream) {}
  bool ok() const { return stream_ != nullptr; }
  std::pair<std::vector<uint8_t>, Error> readAllChunked() const;

  void* stream_;
};

// No wrapper for a null stream.
std::optional<StreamWrapper> NewStreamWrapper(void* stream);

}  // namespace corvex::vst3
