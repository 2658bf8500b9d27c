// In-memory byte streams for the state blob: a reader over borrowed bytes
// and a growable writer. Neither is shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/plugin/bytes.h"

namespace corvex::state {

// Reads the bytes in order; ErrEOF once they are used up. The bytes must
// outlive the reader.
class BufferReader final : public plugin::ByteReader {
 public:
  explicit BufferReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  Error Read(uint8_t* data, size_t size, size_t& got) override;
  size_t remaining() const { return bytes_.size() - position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// Appends every write to its buffer; never short.
class BufferWriter final : public plugin::ByteWriter {
 public:
  Error Write(const uint8_t* data, size_t size, size_t& put) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Passes at most `limit` bytes of another reader on, then reports ErrEOF,
// so a custom section cannot read past its own length.
class LimitedReader final : public plugin::ByteReader {
 public:
  LimitedReader(plugin::ByteReader& inner, uint64_t limit) : inner_(inner), left_(limit) {}
  Error Read(uint8_t* data, size_t size, size_t& got) override;
  uint64_t left() const { return left_; }

 private:
  plugin::ByteReader& inner_;
  uint64_t left_;
};

}  // namespace corvex::state
