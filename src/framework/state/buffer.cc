/*
 * Serves bytes from memory, collects them in memory or caps another reader, reporting each call's
 * byte count through got or put.
 */
#include "framework/state/buffer.h"

#include <algorithm>
#include <cstring>

namespace corvex::state {

Error BufferReader::Read(uint8_t* data, size_t size, size_t& got) {
  got = 0;
  if (size == 0) return Error();
  if (remaining() == 0) return plugin::ErrEOF;
  // With 3 bytes left, a request for 8 gives 3 and no error; the next one gets ErrEOF.
  got = std::min(size, remaining());
  std::memcpy(data, bytes_.data() + position_, got);
  position_ += got;
  return Error();
}

Error BufferWriter::Write(const uint8_t* data, size_t size, size_t& put) {
  bytes_.insert(bytes_.end(), data, data + size);
  put = size;
  return Error();
}

Error LimitedReader::Read(uint8_t* data, size_t size, size_t& got) {
  got = 0;
  if (size == 0) return Error();
  if (left_ == 0) return plugin::ErrEOF;
  // Compared in 64 bits, so the narrowing to size_t cannot cut a large left_.
  size_t ask = static_cast<size_t>(std::min<uint64_t>(size, left_));
  Error err = inner_.Read(data, ask, got);
  got = std::min(got, ask);  // a reader that claims more than asked is not believed
  left_ -= got;
  return err;
}

}  // namespace corvex::state
