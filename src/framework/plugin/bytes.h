// Byte streams handed to processors for their own state sections.
//
// A read fills up to n bytes and reports how many it filled; the end of the
// data is ErrEOF, and ErrUnexpectedEOF when the data ends inside a
// fixed-size field (ReadFull). A write reports the count it took.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace corvex::plugin {

inline const Error ErrEOF = Error::New("EOF");
inline const Error ErrUnexpectedEOF = Error::New("unexpected EOF");

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `size` bytes into `data`; `got` is set to the count read.
  virtual Error Read(uint8_t* data, size_t size, size_t& got) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes `size` bytes; `put` is set to the count taken.
  virtual Error Write(const uint8_t* data, size_t size, size_t& put) = 0;
};

// Reads exactly `size` bytes: ErrEOF when nothing was read, ErrUnexpectedEOF
// when the data ended part way, otherwise the reader's own error.
Error ReadFull(ByteReader& reader, uint8_t* data, size_t size);

}  // namespace corvex::plugin
