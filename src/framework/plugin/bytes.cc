/*
 * Repeats short reads until the buffer is full, and tells an end before the first byte from one
 * partway through.
 */
#include "framework/plugin/bytes.h"

namespace corvex::plugin {

Error ReadFull(ByteReader& reader, uint8_t* data, size_t size) {
  size_t have = 0;
  while (have < size) {
    size_t got = 0;
    Error err = reader.Read(data + have, size - have, got);
    if (got > size - have) got = size - have;
    have += got;
    // Tested before err, so an error arriving with the final bytes is dropped.
    if (have == size) return Error();
    if (err) {
      if (Is(err, ErrEOF) && have > 0) return ErrUnexpectedEOF;
      return err;
    }
    if (got == 0) return have > 0 ? ErrUnexpectedEOF : ErrEOF;  // a reader that makes no progress
  }
  return Error();
}

}  // namespace corvex::plugin
