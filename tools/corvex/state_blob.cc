/*
 * Decodes a state blob front to back and formats bytes as a hex dump. The layout is a 6-byte
 * magic, a 4-byte version, a 4-byte count, 12-byte records, a 4-byte custom marker and an optional
 * custom section. With two records the marker is at byte 38; custom data then starts at byte 42 in
 * version 1, or at 50 in version 2, after an 8-byte length.
 */
#include "corvex/state_blob.h"

#include <cstring>

#include "base/format.h"

namespace corvex::cli {

namespace {
constexpr char kMagic[6] = {'C', 'O', 'R', 'V', 'E', 'X'};

// Only need() checks bounds; take() and skip() trust the caller to have asked first. pos_ must
// never pass the end, or left() would wrap to a huge number.
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& b) : b_(b) {}
  size_t pos() const { return pos_; }
  size_t left() const { return b_.size() - pos_; }
  // Fails naming `what` when fewer than n bytes are left.
  Error need(size_t n, const std::string& what) const {
    if (left() >= n) return Error();
    return Errorf("byte %d: %s needs %d bytes, the blob ends at byte %d", pos_, what, n, b_.size());
  }
  uint64_t take(size_t n) {
    uint64_t v = 0;
    // Lowest byte first, whatever the machine's own order: 02 01 00 00 reads as 258.
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(b_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }
  void skip(size_t n) { pos_ += n; }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};
}  // namespace

bool HasStateMagic(const std::vector<uint8_t>& blob) {
  return blob.size() >= sizeof kMagic && std::memcmp(blob.data(), kMagic, sizeof kMagic) == 0;
}

// Works on a local copy, so *out changes only when the whole blob has decoded.
Error DecodeState(const std::vector<uint8_t>& blob, DecodedState* out) {
  DecodedState d;
  Cursor c(blob);
  if (Error err = c.need(6, "the magic \"CORVEX\"")) return err;
  if (!HasStateMagic(blob)) return Error::New("byte 0: bad magic (expected \"CORVEX\")");
  c.skip(6);
  if (Error err = c.need(4, "the version")) return err;
  d.version = static_cast<uint32_t>(c.take(4));
  if (d.version != 1 && d.version != 2) return Errorf("byte 6: unsupported version %d (supported: 1..2)", d.version);
  if (Error err = c.need(4, "the parameter count")) return err;
  const auto count = static_cast<int32_t>(static_cast<uint32_t>(c.take(4)));
  if (count < 0) return Errorf("byte 10: negative parameter count %d", count);
  for (int32_t i = 0; i < count; ++i) {
    // A count larger than the blob can hold fails at the first record that does not fit; nothing
    // is allocated from the count itself.
    if (Error err = c.need(12, Sprintf("parameter record %d of %d", i + 1, count))) return err;
    StateRecord r;
    r.offset = c.pos();
    r.id = static_cast<uint32_t>(c.take(4));
    const uint64_t bits = c.take(8);
    // The eight bytes are the value's bit pattern, so they are copied, not converted as a number.
    std::memcpy(&r.value, &bits, sizeof r.value);
    d.records.push_back(r);
  }
  if (Error err = c.need(4, "the custom marker")) return err;
  d.hasCustom = c.take(4) != 0;
  if (d.hasCustom) {
    size_t length = c.left();  // version 1: the rest of the blob
    if (d.version == 2) {
      if (Error err = c.need(8, "the custom length")) return err;
      const size_t at = c.pos();
      const uint64_t declared = c.take(8);
      // Both checks run on the 64-bit value, before it is narrowed to size_t and used as a range.
      if (declared > kCustomStateLimit) {
        return Errorf("byte %d: custom length %d exceeds the limit %d", at, declared, kCustomStateLimit);
      }
      if (declared > c.left()) {
        return Errorf("byte %d: custom length %d, but the blob ends %d bytes later, at byte %d", at, declared,
                      c.left(), blob.size());
      }
      length = static_cast<size_t>(declared);
    }
    d.customOffset = c.pos();
    d.custom.assign(blob.begin() + static_cast<ptrdiff_t>(c.pos()),
                    blob.begin() + static_cast<ptrdiff_t>(c.pos() + length));
    c.skip(length);
  }
  // A version 1 custom section takes everything left, so this is then 0.
  d.trailing = c.left();
  *out = std::move(d);
  return Error();
}

std::string HexDump(const uint8_t* data, size_t size, size_t firstOffset, const std::string& indent) {
  std::string s;
  for (size_t line = 0; line < size; line += 16) {
    // Rows count from firstOffset without aligning to 16: an offset of 50 gives rows 00000032,
    // 00000042.
    s += indent + Sprintf("%08X ", static_cast<uint64_t>(firstOffset + line));
    std::string text;
    for (size_t i = line; i < line + 16; ++i) {
      if (i < size) {
        s += Sprintf(" %02X", data[i]);
        text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
      } else {
        // Blank cells keep the text column of a short last row in line.
        s += "   ";
      }
    }
    s += "  |" + text + "|\n";
  }
  return s;
}

}  // namespace corvex::cli
